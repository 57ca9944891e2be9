// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/form1.h"

#include "conversion/ansi_code_page.h"
#include "conversion/utf8_conversion.h"
#include "window/click_label.h"
#include "window/control_table.h"
#include "window/memory.h"
#include "window/publisher.h"
#include "window/push_button.h"
#include "window/shell.h"
#include "window/text_box.h"
#include "window/undo_history.h"
#include "window/wait_cursor.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace window {

namespace {

    // Windows has Tahoma. On Linux, a Tahoma that fontconfig knows comes first; Debian's
    // fonts-wine puts its Tahoma-metric fonts in Wine's own folder, which no fontconfig
    // configuration names and which that package keeps at this path, so the path is how to
    // reach them. Its bold file draws letters of regular weight, only spaced wider; with the
    // regular file alone, Qt emboldens the bold captions itself, at the regular width.
    void addTahomaIfMissing()
    {
#ifndef Q_OS_WIN
        static const bool done = [] {
            if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
                QFontDatabase::addApplicationFont(
                    QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
            return true;
        }();
        (void)done;
#endif
    }

    QFont fontOf(const control_table::Font &font)
    {
        QFont result;
        // Without Tahoma, a narrow sans serif keeps the captions within their labels.
        result.setFamilies({ QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
            QStringLiteral("DejaVu Sans") });
        result.setStyleHint(QFont::SansSerif);
        result.setPointSizeF(font.points);
        result.setBold(font.bold);
        result.setUnderline(font.underline);
        return result;
    }

    const control_table::Control &controlNamed(std::string_view name)
    {
        for (const control_table::Control &control : control_table::controls) {
            if (control.name == name)
                return control;
        }
        std::abort(); // every control of the window has a row
    }

    // Names the widget after its row of the table and gives it that row's place, font and colour.
    template <typename Widget>
    Widget *place(Widget *widget, std::string_view name)
    {
        using control_table::twipsToPixels;
        const control_table::Control &control = controlNamed(name);
        widget->setObjectName(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        widget->setGeometry(twipsToPixels(control.left), twipsToPixels(control.top),
            twipsToPixels(control.width), twipsToPixels(control.height));
        widget->setFont(fontOf(control.font));
        if (control.colour) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, QColor::fromRgb(*control.colour));
            widget->setPalette(palette);
        }
        if constexpr (std::is_base_of_v<QLabel, Widget>)
            widget->setAlignment(
                (control.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        return widget;
    }

    template <typename Label = QLabel>
    Label *label(QWidget *parent, std::string_view name, const char16_t *caption)
    {
        auto *result = place(new Label(parent), name);
        // Plain text: an ampersand is a character, never an access key.
        result->setTextFormat(Qt::PlainText);
        result->setText(QString::fromUtf16(caption));
        result->setAccessibleName(result->text());
        return result;
    }

    // The hand of resources/hand.cur; its hot spot is the tip of the index finger.
    QCursor handCursor() { return QCursor(QPixmap(QStringLiteral(":/hand.cur")), 10, 0); }

    TextBox *textBox(QWidget *parent, std::string_view name, const QString &accessibleName)
    {
        auto *result = place(new TextBox(parent), name);
        result->setAccessibleName(accessibleName);
        return result;
    }

    QPushButton *button(QWidget *parent, std::string_view name, const QString &caption)
    {
        auto *result = place(new PushButton(caption, parent), name);
        result->setAccessibleName(caption);
        return result;
    }

    // What a conversion routine and the result's copy into a QString need at most, for each
    // character of the input.
    constexpr std::size_t conversionBytesPerCharacter = 24;
    // The undo history of both boxes together keeps this much; older steps give way, and only
    // each box's latest step may take it beyond.
    constexpr std::size_t undoHistoryBytes = std::size_t { 16 } << 20;

    std::size_t bytesFor(qsizetype characters, std::size_t bytesPerCharacter)
    {
        return static_cast<std::size_t>(characters) * bytesPerCharacter;
    }

    // Puts the text back into the box, unless it holds it still.
    void restoreText(TextBox *box, const QString &text) noexcept
    {
        try {
            if (box->text() != text)
                box->setText(text);
        } catch (...) {
            // The box shows what it managed to keep.
        }
    }

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent)
{
    using control_table::twipsToPixels;
    addTahomaIfMissing();

    setWindowTitle(QStringLiteral("UTF-8 Konvertierung von Dateien und Strings"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.ico")));
    setFont(fontOf({}));
    setFixedSize(
        twipsToPixels(control_table::clientWidth), twipsToPixels(control_table::clientHeight));

    Label1[0] = label(this, "Label1(0)", publisher::name);
    Label1[1] = label(this, "Label1(1)", publisher::tagline);
    Label1[2] = label(this, "Label1(2)", u"UTF-8 Konvertierung von Dateien und Strings");
    Label2[0] = label(this, "Label2(0)", u"ANSI-String:");
    Text1 = textBox(this, "Text1", QStringLiteral("ANSI-String"));
    Command1 = button(this, "Command1", QStringLiteral("ANSI String nach UTF-8 konvertieren"));
    Label2[1] = label(this, "Label2(1)", u"UTF-8 String:");
    Text2 = textBox(this, "Text2", QStringLiteral("UTF-8 String"));
    const auto history = std::make_shared<UndoHistory>(undoHistoryBytes);
    Text1->setUndoHistory(history);
    Text2->setUndoHistory(history);
    Command2 = button(this, "Command2", QStringLiteral("UTF-8 String nach ANSI konvertieren"));

    Image3 = place(new ClickLabel(this), "Image3");
    Image3->setPixmap(QPixmap(QStringLiteral(":/banner.gif")));
    Image3->setAccessibleName(QString::fromUtf16(publisher::name));
    lblCopyright[0] = label(this, "lblCopyright(0)", publisher::copyright);
    lblURL = label<ClickLabel>(this, "lblURL", publisher::webAddress);
    lblCopyright[1] = label(this, "lblCopyright(1)", publisher::longName);
    lblURL->setAccessibleDescription(QStringLiteral("Öffnet die Webseite im Browser"));
    Image3->setAccessibleDescription(lblURL->accessibleDescription());
    const QCursor hand = handCursor();
    lblURL->setCursor(hand);
    Image3->setCursor(hand);

    Text1->setText(QStringLiteral("Ansi-String mit deutschen Umlauten äöü ÄÖÜ ß."));
    Command1->setEnabled(true);
    Command2->setEnabled(false);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    Text1->setFocus();

    // Bound only now, so that no handler runs while the window is built.
    connect(Text1, &TextBox::textChanged, this, &Form1::Text1_Change);
    connect(Text2, &TextBox::textChanged, this, &Form1::Text2_Change);
    connect(Text1, &TextBox::returnPressed, this, &Form1::Text1_ReturnPressed);
    connect(Text2, &TextBox::returnPressed, this, &Form1::Text2_ReturnPressed);
    connect(Text1, &TextBox::textTooLarge, this, &Form1::showTextTooLarge);
    connect(Text2, &TextBox::textTooLarge, this, &Form1::showTextTooLarge);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(lblURL, &ClickLabel::clicked, this, &Form1::lblURL_Click);
    connect(Image3, &ClickLabel::clicked, this, &Form1::Image3_Click);
}

std::u16string Form1::UTF8_Encode(std::u16string sData)
{
    return conversion::UTF8_Encode(std::move(sData));
}

std::u16string Form1::UTF8_Decode(std::u16string sData)
{
    return conversion::UTF8_Decode(std::move(sData));
}

bool Form1::UTF8_EncodeToFile(std::u16string sData, std::u16string sFile)
{
    return conversion::UTF8_EncodeToFile(std::move(sData), std::move(sFile));
}

std::u16string Form1::UTF8_DecodeFromFile(std::u16string sFile)
{
    return conversion::UTF8_DecodeFromFile(std::move(sFile));
}

void Form1::Text1_Change() { Command1->setEnabled(!Text1->text().isEmpty()); }

void Form1::Text2_Change() { Command2->setEnabled(!Text2->text().isEmpty()); }

void Form1::Text1_ReturnPressed()
{
    if (Command1->isEnabled())
        Command1_Click();
}

void Form1::Text2_ReturnPressed()
{
    if (Command2->isEnabled())
        Command2_Click();
}

void Form1::Command1_Click()
{
    const QString text1 = Text1->text();
    const QString text2 = Text2->text();
    try {
        if (!memoryAvailable(bytesFor(text1.size(), conversionBytesPerCharacter)))
            throw std::bad_alloc();
        Text2->replaceAll(QString::fromStdU16String(UTF8_Encode(text1.toStdU16String())));
        if (!Text2->text().isEmpty())
            Text1->replaceAll(QString());
    } catch (const std::bad_alloc &) {
        restoreText(Text1, text1);
        restoreText(Text2, text2);
        showTextTooLarge();
    }
}

void Form1::Command2_Click()
{
    const QString text1 = Text1->text();
    const QString text2 = Text2->text();
    try {
        if (!memoryAvailable(bytesFor(text2.size(), conversionBytesPerCharacter)))
            throw std::bad_alloc();
        Text1->replaceAll(QString::fromStdU16String(UTF8_Decode(text2.toStdU16String())));
    } catch (const std::bad_alloc &) {
        restoreText(Text1, text1);
        restoreText(Text2, text2);
        showTextTooLarge();
    }
}

void Form1::showTextTooLarge() noexcept
{
    showWarning(QStringLiteral("Der Text ist zu groß für den verfügbaren Speicher."));
}

void Form1::showWarning(const QString &text) noexcept
{
    try {
        // Opened, not run: the handler returns at once, and the window stays as it was.
        auto *message =
            new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->open();
    } catch (...) {
        // Without memory even for the message, the boxes still hold what they held.
    }
}

void Form1::lblURL_Click()
{
    // Window ids fit in 32 bits on the desktops we run on.
    OpenURL(static_cast<std::int32_t>(winId()), lblURL->text().toStdU16String());
}

void Form1::Image3_Click() { lblURL_Click(); }

void Form1::OpenURL(std::int32_t hWnd, std::u16string sURL)
{
    std::intptr_t result = 0;
    {
        const WaitCursor waitCursor;
        if (!sURL.starts_with(u"http://"))
            sURL.insert(0, u"http://");
        const std::string address = conversion::toAnsi(sURL);
        // The desktop's opener may tell only later that it found no handler; the window may be
        // gone by then.
        const auto failedLater = [form = QPointer<Form1>(this), sURL] {
            if (form)
                form->showUnopened(sURL);
        };
        result = shell::ShellExecuteA(
            hWnd, "Open", address.c_str(), "", "", shell::showMaximized, failedLater);
    }
    // The shell's values up to 32 are its errors: no handler, or none that could start.
    if (result <= 32)
        showUnopened(sURL);
}

void Form1::showUnopened(const std::u16string &address) noexcept
{
    try {
        showWarning(QStringLiteral("Die Webseite %1 konnte nicht geöffnet werden.")
                        .arg(QString::fromStdU16String(address)));
    } catch (...) {
        // Without memory even for the message, nothing the user had is lost.
    }
}

} // namespace window
