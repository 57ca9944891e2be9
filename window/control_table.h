// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The converter window as designed: every control with its place in twips (twentieths of a
// point), its font and its colour. The window applies this table through twipsToPixels.
namespace window::control_table {

inline constexpr int twipsPerPixel = 15;

// Device-independent pixels, so that the window scales with the screen's device pixel ratio.
constexpr int twipsToPixels(int twips) { return (twips + twipsPerPixel / 2) / twipsPerPixel; }

struct Font
{
    double points = 8.25;
    bool bold = false;
    bool underline = false;
};

struct Control
{
    std::string_view name;
    int left;
    int top;
    int width;
    int height;
    Font font = {};
    // Red, green and blue as 0xRRGGBB; the style's text colour where empty.
    std::optional<std::uint32_t> colour = {};
    bool centred = false;
};

inline constexpr int clientWidth = 6840;
inline constexpr int clientHeight = 5850;

inline constexpr std::uint32_t teal = 0x008080;
inline constexpr std::uint32_t darkBlue = 0x000080;

// Top to bottom, as the window shows them.
inline constexpr std::array controls = {
    Control { "Label1(0)", 105, 210, 6525, 330, { 11.25, true }, {}, true },
    Control { "Label1(1)", 105, 630, 6630, 225, { 9, true }, {}, true },
    Control { "Label1(2)", 105, 945, 6630, 225, { 9, true, true }, teal, true },
    Control { "Label2(0)", 210, 1470, 1065, 225 },
    Control { "Text1", 1470, 1470, 5160, 855 },
    Control { "Command1", 1470, 2415, 5160, 330 },
    Control { "Label2(1)", 210, 3150, 1065, 225 },
    Control { "Text2", 1470, 3150, 5160, 855 },
    Control { "Command2", 1470, 4095, 5160, 330 },
    Control { "Image3", 210, 5250, 1320, 465 },
    Control { "lblCopyright(0)", 1680, 5250, 4005, 225 },
    Control { "lblURL", 1680, 5505, 1590, 225, { 8.25, true, true }, darkBlue },
    Control { "lblCopyright(1)", 3360, 5505, 2325, 225 },
};

} // namespace window::control_table
