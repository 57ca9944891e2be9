// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/form1.h"

#include "conversion/ansi_code_page.h"
#include "conversion/utf8_conversion.h"
#include "window/click_label.h"
#include "window/control_table.h"
#include "window/publisher.h"
#include "window/shell.h"
#include "window/wait_cursor.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <cstddef>
#include <cstdlib>
#include <limits>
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

    QLineEdit *textBox(QWidget *parent, std::string_view name, const QString &accessibleName)
    {
        auto *result = place(new QLineEdit(parent), name);
        // The default limit of 32767 characters would cut longer texts.
        result->setMaxLength(std::numeric_limits<int>::max());
        result->setAccessibleName(accessibleName);
        return result;
    }

    QPushButton *button(QWidget *parent, std::string_view name, const QString &caption)
    {
        auto *result = place(new QPushButton(caption, parent), name);
        result->setAccessibleName(caption);
        return result;
    }

    // What a box needs, besides the text itself, to lay out and show a text, and what its undo
    // history takes, for each character; measured with Qt 6.4, rounded up.
    constexpr std::size_t layoutBytesPerCharacter = 80;
    constexpr std::size_t undoBytesPerCharacter = 32;
    // What a conversion routine and the result's copy into a QString need at most, for each
    // character of the input.
    constexpr std::size_t conversionBytesPerCharacter = 24;
    // A replacement in a box can be undone while the texts of both sides together are at most
    // this long; beyond it the box drops its undo history.
    constexpr qsizetype undoableLength = 256 * 1024;

    std::size_t bytesFor(qsizetype characters, std::size_t bytesPerCharacter)
    {
        return static_cast<std::size_t>(characters) * bytesPerCharacter;
    }

    // Whether a block of the given size can be had right now. A handler asks before it hands a
    // large text to Qt, whose widgets are not built to survive an allocation failing inside
    // them.
    bool memoryAvailable(std::size_t bytes)
    {
        // Smaller needs go unasked: they rarely fail, and freeing a probe below 32 MiB would
        // raise the size from which malloc maps blocks of their own.
        constexpr std::size_t smallestProbe = std::size_t { 64 } << 20;
        if (bytes < smallestProbe)
            return true;
        // The volatile pointer keeps the compiler from dropping the pair of calls.
        static void *volatile block = nullptr;
        block = std::malloc(bytes);
        const bool available = block != nullptr;
        std::free(block);
        block = nullptr;
        return available;
    }

    bool undoable(const QLineEdit *box, const QString &text)
    {
        return box->text().size() + text.size() <= undoableLength;
    }

    // Replaces the text of the box as one step of its undo history, or, for long texts, without
    // a history. Throws std::bad_alloc, having changed nothing, when the memory for it is
    // lacking.
    void replaceText(QLineEdit *box, const QString &text)
    {
        std::size_t needed = bytesFor(text.size(), layoutBytesPerCharacter);
        if (undoable(box, text))
            needed += bytesFor(box->text().size() + text.size(), undoBytesPerCharacter);
        if (!memoryAvailable(needed))
            throw std::bad_alloc();
        if (!undoable(box, text)) {
            box->setText(text);
        } else if (text.isEmpty()) {
            box->clear();
        } else {
            box->selectAll();
            box->insert(text);
        }
    }

    // Puts the text back into the box, unless it holds it still.
    void restoreText(QLineEdit *box, const QString &text) noexcept
    {
        try {
            if (box->text() != text)
                box->setText(text);
        } catch (...) {
            // The box shows what Qt managed to give it.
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
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(Text1, &QLineEdit::returnPressed, this, &Form1::Text1_ReturnPressed);
    connect(Text2, &QLineEdit::returnPressed, this, &Form1::Text2_ReturnPressed);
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
        replaceText(Text2, QString::fromStdU16String(UTF8_Encode(text1.toStdU16String())));
        if (!Text2->text().isEmpty())
            replaceText(Text1, QString());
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
        replaceText(Text1, QString::fromStdU16String(UTF8_Decode(text2.toStdU16String())));
    } catch (const std::bad_alloc &) {
        restoreText(Text1, text1);
        restoreText(Text2, text2);
        showTextTooLarge();
    }
}

void Form1::showTextTooLarge() noexcept
{
    try {
        // Opened, not run: the handler returns at once, and the window stays as it was.
        auto *message = new QMessageBox(QMessageBox::Warning, windowTitle(),
            QStringLiteral("Der Text ist zu groß für den verfügbaren Speicher."), QMessageBox::Ok,
            this);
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
    const WaitCursor waitCursor;
    if (!sURL.starts_with(u"http://"))
        sURL.insert(0, u"http://");
    const std::string address = conversion::toAnsi(sURL);
    shell::ShellExecuteA(hWnd, "Open", address.c_str(), "", "", shell::showMaximized);
}

} // namespace window
