// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Comparisons of the pictures of two boxes.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace pictures {

// The share of pixels in which two pictures differ by more than a quarter of the scale of grey,
// each pixel taken as the mean of three beside one another, with the first moved by shift
// pixels; inside the frame only.
inline double blurredDifference(const QImage &one, const QImage &other, int shift)
{
    if (one.size() != other.size())
        return 1;
    const auto shade = [](const QImage &image, int x, int y) {
        int sum = 0;
        for (int at = x - 1; at <= x + 1; ++at)
            sum += qGray(image.pixel(std::clamp(at, 2, image.width() - 3), y));
        return sum / 3;
    };
    qsizetype different = 0;
    for (int y = 2; y < one.height() - 2; ++y) {
        for (int x = 3; x < one.width() - 3; ++x)
            different += std::abs(shade(one, x + shift, y) - shade(other, x, y)) > 64 ? 1 : 0;
    }
    return double(different) / ((one.width() - 6) * (one.height() - 4));
}

// How far two pictures differ where the text of one may lie a pixel to either side.
inline double differenceUpToAPixel(const QImage &one, const QImage &other)
{
    double least = 1;
    for (const int shift : { -1, 0, 1 })
        least = std::min(least, blurredDifference(one, other, shift));
    return least;
}

} // namespace pictures
