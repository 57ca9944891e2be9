// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace window {

class ClickLabel;
class TextBox;

// The converter window: the upper box holds a text, the lower one its UTF-8 form, and each
// button converts in one direction; Return in a box does what its button does while that is
// enabled. The buttons follow the boxes: each is enabled exactly when the box it converts from
// holds text. Ctrl+Z in a box takes back what a conversion put there, for texts of ordinary
// length; the undo history of both boxes together keeps at most 16 MiB, its newest steps. A
// conversion, a paste or an input that does not fit in memory changes neither box and says so
// in a message. A click on the web address or the banner in the footer opens the publisher's
// web site; where the shell cannot open it, a message says so. The controls carry their designer
// names as object names ("Text1", "Label1(0)", ...).
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);

    // The conversion routines, handed over to the conversion library; none of them throws.
    std::u16string UTF8_Encode(std::u16string sData);
    std::u16string UTF8_Decode(std::u16string sData);
    bool UTF8_EncodeToFile(std::u16string sData, std::u16string sFile);
    std::u16string UTF8_DecodeFromFile(std::u16string sFile);

private:
    void Text1_Change();
    void Text2_Change();
    void Text1_ReturnPressed();
    void Text2_ReturnPressed();
    void Command1_Click();
    void Command2_Click();
    void lblURL_Click();
    void Image3_Click();
    // Tells the user, in a message over the window, that a text does not fit in memory.
    void showTextTooLarge() noexcept;
    // Opens a warning over the window and returns at once.
    void showWarning(const QString &text) noexcept;

    // Opens sURL with the desktop's web browser, with "http://" put in front unless it begins
    // with exactly that, under the wait cursor. Where the shell reports that it could not open
    // the address, at once or once the desktop's opener has ended, a message over the window
    // says so.
    void OpenURL(std::int32_t hWnd, std::u16string sURL);
    // Tells the user that the address could not be opened.
    void showUnopened(const std::u16string &address) noexcept;

    std::array<QLabel *, 3> Label1 {};
    std::array<QLabel *, 2> Label2 {};
    TextBox *Text1 = nullptr;
    QPushButton *Command1 = nullptr;
    TextBox *Text2 = nullptr;
    QPushButton *Command2 = nullptr;
    ClickLabel *Image3 = nullptr;
    std::array<QLabel *, 2> lblCopyright {};
    ClickLabel *lblURL = nullptr;

    friend class WebLinkTest;
};

} // namespace window
