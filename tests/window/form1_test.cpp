// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Drives the converter window as a user does: typing, clicking and moving the focus.
#include "conversion/stream.h"
#include "conversion/utf8_conversion.h"
#include "window/application.h"
#include "window/form1.h"
#include "window/text_box.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using window::Form1;

namespace {

// Tests the converter window by driving a real Form1 through Qt Test's key and mouse events, then
// reading the controls back. The fixture builds and shows a fresh window before a test and
// destroys it afterwards, so texts and undo history do not pass from one test to the next. Tests
// reach the controls by object name and type. Two tests swap the stream factory, which lives
// outside the window, through a scoped guard that puts the old one back. The two preset strings
// are a matching pair: plain text and its UTF-8 form.
const QString presetText = QStringLiteral(u"Ansi-String mit deutschen Umlauten \u00E4\u00F6\u00FC "
                                          u"\u00C4\u00D6\u00DC \u00DF.");
// Each umlaut and the sharp s become C3 and a second byte, shown as Windows-1252 characters.
const QString presetForm =
    QStringLiteral(u"Ansi-String mit deutschen Umlauten \u00C3\u00A4\u00C3\u00B6\u00C3\u00BC "
                   u"\u00C3\u201E\u00C3\u2013\u00C3\u0153 \u00C3\u0178.");

// Puts a factory behind the stream component for the lifetime of the object.
class ScopedStreamFactory
{
public:
    // setStreamFactory() returns the factory it replaces. Keeping that value is what lets the
    // destructor undo the swap.
    explicit ScopedStreamFactory(conversion::StreamFactory factory)
        : m_previous(conversion::setStreamFactory(std::move(factory)))
    {
    }
    // Runs on early returns too, so a failed QVERIFY in a test cannot leave its factory behind for
    // the next one.
    ~ScopedStreamFactory() { conversion::setStreamFactory(std::move(m_previous)); }
    // A copy would put the previous factory back a second time, and possibly too early.
    ScopedStreamFactory(const ScopedStreamFactory &) = delete;
    ScopedStreamFactory &operator=(const ScopedStreamFactory &) = delete;

private:
    // The factory that was in place before this object. It is moved out again on destruction.
    conversion::StreamFactory m_previous;
};

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    // Called by Qt Test before each test, and for a test with a data table before each row, so
    // every row gets its own window.
    void init();
    void cleanup();

    void startsWithThePresetText();
    void geometryFollowsTheDesign_data();
    void geometryFollowsTheDesign();
    void captionsFitTheirLabels();
    void boldCaptionsAreDrawnBold_data();
    void boldCaptionsAreDrawnBold();
    void ampersandShowsAsACharacter();
    void focusMovesThroughBoxesThenButtons();
    void buttonFollowsItsBox_data();
    void buttonFollowsItsBox();
    void convertsThePresetTextBothWays();
    void asciiTextMovesUnchanged();
    void command1KeepsText1WhenText2StaysEmpty();
    void returnDoesWhatTheEnabledButtonDoes_data();
    void returnDoesWhatTheEnabledButtonDoes();
    void keyPressesTheFocusedButton_data();
    void keyPressesTheFocusedButton();
    void undoTakesBackAConversion_data();
    void undoTakesBackAConversion();
    void longTextsCanBeUndone();
    void millionCharactersRoundTrip();
    void missingComponentCopiesTheText();
    void publicRoutinesHandOverToTheLibrary();
    void applicationCarriesTheVersionRecord();
    void closingTheWindowEndsTheProgram();
    void screenshot();

private:
    // Finds a control by object name and type. A miss ends the program with qFatal(), because
    // QVERIFY can only return from a void function and a null pointer would crash the caller with
    // no hint of the name.
    template <typename Widget>
    Widget *control(const char *name) const
    {
        auto *widget = m_form->findChild<Widget *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    window::TextBox *text1() const { return control<window::TextBox>("Text1"); }
    window::TextBox *text2() const { return control<window::TextBox>("Text2"); }
    QPushButton *command1() const { return control<QPushButton>("Command1"); }
    QPushButton *command2() const { return control<QPushButton>("Command2"); }

    // Empties a box the way a user does: select everything, then delete.
    static void emptyByHand(window::TextBox *box)
    {
        // Key events take the same path as a user's typing, which setText() would bypass.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
    }

    // Owns the window and, through Qt's parent relation, its controls. Pointers from control() are
    // valid until cleanup() resets it.
    std::unique_ptr<Form1> m_form;
};

void Form1Test::init()
{
    m_form = std::make_unique<Form1>();
    m_form->show();
    // Key and focus tests need an active window. If activation fails, Qt Test skips the test body
    // instead of running it without focus.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void Form1Test::cleanup() { m_form.reset(); }

void Form1Test::startsWithThePresetText()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("UTF-8 Konvertierung von Dateien und Strings"));
    // An empty icon would give a pixmap of size 0 x 0, and QIcon does not scale a smaller picture
    // up to the size asked for.
    QCOMPARE(m_form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    QCOMPARE(text1()->text(), presetText);
    QVERIFY(text2()->text().isEmpty());
    QVERIFY(command1()->isEnabled());
    QVERIFY(!command2()->isEnabled());
    QCOMPARE(command1()->text(), QStringLiteral("ANSI String nach UTF-8 konvertieren"));
    QCOMPARE(command2()->text(), QStringLiteral("UTF-8 String nach ANSI konvertieren"));
    QCOMPARE(control<QLabel>("Label1(2)")->text(),
        QStringLiteral("UTF-8 Konvertierung von Dateien und Strings"));
    QCOMPARE(control<QLabel>("Label2(0)")->text(), QStringLiteral("ANSI-String:"));
    QCOMPARE(control<QLabel>("Label2(1)")->text(), QStringLiteral("UTF-8 String:"));
    // The same size as the Image3 row of the geometry table: 1320 / 15 = 88 and 465 / 15 = 31.
    QCOMPARE(control<QLabel>("Image3")->pixmap().size(), QSize(88, 31));
    QCOMPARE(QApplication::focusWidget(), text1());
    // findChildren() also descends into nested widgets, so parts inside a control need an
    // accessible name as well. The object name in the failure message tells which one lacks it.
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        if (qobject_cast<QLabel *>(widget))
            QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    }
}

void Form1Test::geometryFollowsTheDesign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QColor>("colour"); // invalid: the style's own
    QTest::addColumn<bool>("centred");

    // A default-constructed QColor is invalid, which sends the test to its comparison with the
    // window's own text colour.
    const QColor plain;
    // Uses the control's name twice, as the row's label in the test output and as the value to
    // look up.
    const auto row = [](const char *name, QRect twips, double points, bool bold, bool underline,
                         QColor colour, bool centred) {
        QTest::newRow(name) << QString::fromLatin1(name) << twips << points << bold << underline
                            << colour << centred;
    };
    // Positions and sizes are in twips, and all of them divide by 15 without a remainder. This row
    // becomes x 7, y 14, width 435 and height 22 in pixels.
    row("Label1(0)", { 105, 210, 6525, 330 }, 11.25, true, false, plain, true);
    row("Label1(1)", { 105, 630, 6630, 225 }, 9, true, false, plain, true);
    row("Label1(2)", { 105, 945, 6630, 225 }, 9, true, true, QColor(0, 128, 128), true);
    row("Label2(0)", { 210, 1470, 1065, 225 }, 8.25, false, false, plain, false);
    row("Text1", { 1470, 1470, 5160, 855 }, 8.25, false, false, plain, false);
    row("Command1", { 1470, 2415, 5160, 330 }, 8.25, false, false, plain, false);
    row("Label2(1)", { 210, 3150, 1065, 225 }, 8.25, false, false, plain, false);
    row("Text2", { 1470, 3150, 5160, 855 }, 8.25, false, false, plain, false);
    row("Command2", { 1470, 4095, 5160, 330 }, 8.25, false, false, plain, false);
    row("Image3", { 210, 5250, 1320, 465 }, 8.25, false, false, plain, false);
    row("lblCopyright(0)", { 1680, 5250, 4005, 225 }, 8.25, false, false, plain, false);
    row("lblURL", { 1680, 5505, 1590, 225 }, 8.25, true, true, QColor(0, 0, 128), false);
    row("lblCopyright(1)", { 3360, 5505, 2325, 225 }, 8.25, false, false, plain, false);
}

void Form1Test::geometryFollowsTheDesign()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, underline);
    QFETCH(QColor, colour);
    QFETCH(bool, centred);

    // The client area is 6840 x 5850 twips, and the frame keeps it so.
    QCOMPARE(m_form->size(), QSize(456, 390));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, so the fixed
    // positions below stay right.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());

    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY(widget);
    // A twip is 1/1440 inch, so at 96 pixels per inch 15 twips make one pixel. Text1 at 1470, 1470
    // with 5160 x 855 twips must lie at 98, 98 with 344 x 57 pixels.
    QCOMPARE(widget->geometry(),
        QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    // families() lists what was asked for, not the font that the system picked, so this holds on
    // machines without Tahoma too.
    QCOMPARE(widget->font().families().value(0), QStringLiteral("Tahoma"));
    QCOMPARE(widget->font().pointSizeF(), points);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->font().underline(), underline);
    if (colour.isValid())
        QCOMPARE(widget->palette().color(QPalette::Active, QPalette::WindowText), colour);
    else
        QCOMPARE(widget->palette().color(QPalette::Active, QPalette::WindowText),
            m_form->palette().color(QPalette::Active, QPalette::WindowText));
    // Image3 is a label as well but shows a picture, so its alignment is left out. The mask drops
    // the vertical flags, which the table does not describe.
    if (auto *label = qobject_cast<QLabel *>(widget); label && name != QStringLiteral("Image3"))
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask,
            centred ? Qt::AlignHCenter : Qt::AlignLeft);
}

void Form1Test::captionsFitTheirLabels()
{
    for (QLabel *label : m_form->findChildren<QLabel *>()) {
        // A label that shows a picture has no text to measure.
        if (label->text().isEmpty())
            continue;
        // Measured with the label's own font, so a substitute font with wider letters shows up
        // here as a caption that would be cut off.
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(width <= label->width(),
            qPrintable(
                QStringLiteral("%1: %2 > %3").arg(label->text()).arg(width).arg(label->width())));
    }
    // A button's size hint includes the margins that the style puts around the caption, so
    // comparing the bare text width would not be enough.
    for (QPushButton *button : m_form->findChildren<QPushButton *>())
        QVERIFY(button->sizeHint().width() <= button->width());
}

void Form1Test::boldCaptionsAreDrawnBold_data()
{
    QTest::addColumn<QString>("name");
    // These are the four rows that the geometry table marks as bold. That test checks the font's
    // flag; this one checks what is painted.
    for (const char *name : { "Label1(0)", "Label1(1)", "Label1(2)", "lblURL" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void Form1Test::boldCaptionsAreDrawnBold()
{
    QFETCH(QString, name);
    auto *caption = m_form->findChild<QLabel *>(name);
    QVERIFY(caption);

    // The same caption in the regular weight, everything else alike.
    QLabel regular;
    // Keeps the label from guessing the format and reading the caption as rich text.
    regular.setTextFormat(Qt::PlainText);
    regular.setText(caption->text());
    QFont font = caption->font();
    font.setBold(false);
    regular.setFont(font);
    regular.setPalette(caption->palette());
    regular.setAlignment(caption->alignment());
    // The comparison label has no parent or layout and is never shown, so its size must be set by
    // hand. With the same size and alignment, just the weight differs.
    regular.resize(caption->size());

    // The ink: how dark the drawn pixels are, summed over the label.
    const auto ink = [](QWidget *widget) {
        QImage image(widget->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        // DrawChildren without DrawWindowBackground leaves the white fill in place. A grey window
        // background would otherwise count as ink in both sums and push their ratio towards 1.
        widget->render(&image, {}, {}, QWidget::DrawChildren);
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                sum += 255 - qGray(image.pixel(x, y));
        }
        return sum;
    };
    const qint64 boldInk = ink(caption);
    const qint64 regularInk = ink(&regular);
    // Two blank renderings would pass the ratio check below, since 0 >= 0.
    QVERIFY(regularInk > 0);
    // Bold strokes are thicker; the underline, the same in both, keeps the ratio down.
    QVERIFY2(boldInk * 100 >= regularInk * 125,
        qPrintable(QStringLiteral("bold %1, regular %2").arg(boldInk).arg(regularInk)));
}

void Form1Test::ampersandShowsAsACharacter()
{
    auto *tagline = control<QLabel>("Label1(1)");
    QVERIFY(tagline->text().contains(QLatin1Char('&')));

    // The label must look exactly like its text drawn as plain characters; an access key would
    // drop the ampersand and underline the next letter.
    QImage shown(tagline->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    tagline->render(&shown, {}, {}, QWidget::DrawChildren);

    QImage plain(tagline->size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    QPainter painter(&plain);
    painter.setFont(tagline->font());
    painter.setPen(tagline->palette().color(QPalette::WindowText));
    // drawText() treats an ampersand as an access key only when given Qt::TextShowMnemonic. The
    // flags here hold nothing but the label's alignment, so it is drawn as it is.
    painter.drawText(
        tagline->contentsRect(), static_cast<int>(tagline->alignment()), tagline->text());
    // Painting must be finished before the image is read for the comparison, which is exact for
    // each pixel.
    painter.end();
    QCOMPARE(shown, plain);
}

void Form1Test::focusMovesThroughBoxesThenButtons()
{
    QTest::keyClicks(text2(), QStringLiteral("x")); // enables Command2, so it can take the focus
    text1()->setFocus();
    // The last step wraps round to Text1. That Tab leaves a text box at all also shows that the
    // box does not take the key as input.
    const QList<QWidget *> order = { text2(), command1(), command2(), text1() };
    for (QWidget *expected : order) {
        // The key goes to whichever widget has the focus now, so each step starts where the one
        // before ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void Form1Test::buttonFollowsItsBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::newRow("Text1-Command1") << QStringLiteral("Text1") << QStringLiteral("Command1");
    QTest::newRow("Text2-Command2") << QStringLiteral("Text2") << QStringLiteral("Command2");
}

void Form1Test::buttonFollowsItsBox()
{
    QFETCH(QString, box);
    QFETCH(QString, button);
    auto *edit = m_form->findChild<window::TextBox *>(box);
    auto *push = m_form->findChild<QPushButton *>(button);

    // Gives the box the focus as a user would. Text1 starts with the preset text and Text2 empty,
    // and the steps below hold for both.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QVERIFY(push->isEnabled());
    emptyByHand(edit);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!push->isEnabled());
    // The event carries its text along with the key code, so the box receives the umlaut whatever
    // the keyboard layout is.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Adiaeresis, QStringLiteral(u"\u00E4"), {});
    QVERIFY(push->isEnabled());
    // Removes the single character, a second way to an empty box beside select-and-delete.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(!push->isEnabled());
}

void Form1Test::convertsThePresetTextBothWays()
{
    QTest::mouseClick(command1(), Qt::LeftButton);
    QCOMPARE(text2()->text(), presetForm);
    // The preset text has 45 characters. Its seven non-ASCII letters take two bytes each, so 45 +
    // 7 = 52.
    QCOMPARE(text2()->text().size(), 52);
    QVERIFY(text1()->text().isEmpty());
    QVERIFY(!command1()->isEnabled());
    QVERIFY(command2()->isEnabled());

    QTest::mouseClick(command2(), Qt::LeftButton);
    QCOMPARE(text1()->text(), presetText);
    // The two directions differ: Command1 empties the box it reads from, while Command2 leaves its
    // source in place, so both buttons are enabled afterwards.
    QCOMPARE(text2()->text(), presetForm);
    QVERIFY(command1()->isEnabled());
    QVERIFY(command2()->isEnabled());
}

void Form1Test::asciiTextMovesUnchanged()
{
    // ASCII characters have the same single byte in UTF-8 and in Windows-1252, so encoding must
    // not change them.
    const QString ascii = QStringLiteral("Plain ASCII: 0-9, A-Z & a-z ~!");
    emptyByHand(text1());
    QTest::keyClicks(text1(), ascii);
    QTest::mouseClick(command1(), Qt::LeftButton);
    QCOMPARE(text2()->text(), ascii);
    QVERIFY(text1()->text().isEmpty());
}

void Form1Test::command1KeepsText1WhenText2StaysEmpty()
{
    // A component that takes the text and gives nothing back.
    struct ReadsNothing : conversion::Stream
    {
        // An empty result is what the window sees after the conversion. Emptying Text1 regardless
        // would lose the user's text, as Text2 holds no copy of it.
        std::u16string ReadText() override { return {}; }
    };
    // The guard lasts until the end of the test, so it covers the click, and the old factory is
    // back before cleanup() runs.
    const ScopedStreamFactory readsNothing([](std::u16string_view) {
        return std::unique_ptr<conversion::Stream>(std::make_unique<ReadsNothing>());
    });

    QTest::mouseClick(command1(), Qt::LeftButton);
    QVERIFY(text2()->text().isEmpty());
    QCOMPARE(text1()->text(), presetText);
    QVERIFY(command1()->isEnabled());
    QVERIFY(!command2()->isEnabled());
}

void Form1Test::returnDoesWhatTheEnabledButtonDoes_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text1After");
    QTest::addColumn<QString>("text2After");
    const QString x = QStringLiteral("x");
    const QString text1 = QStringLiteral("Text1");
    const QString text2 = QStringLiteral("Text2");

    // Return in a box acts like a click on the button below it: Text1 is emptied and Text2 holds
    // the form.
    QTest::newRow("Text1-converts") << presetText << QString() << text1 << QString() << presetForm;
    // Text1 is empty, so Command1 is disabled and Return must not overwrite the "x" in Text2.
    QTest::newRow("Text1-button-disabled") << QString() << x << text1 << QString() << x;
    // The "x" in Text1 is replaced, not added to, and Text2 keeps its form.
    QTest::newRow("Text2-converts") << x << presetForm << text2 << presetText << presetForm;
    QTest::newRow("Text2-button-disabled")
        << presetText << QString() << text2 << presetText << QString();
}

void Form1Test::returnDoesWhatTheEnabledButtonDoes()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, box);
    QFETCH(QString, text1After);
    QFETCH(QString, text2After);
    // The fetched strings text1 and text2 hide the member functions of the same names, hence
    // this->.
    this->text1()->setText(text1);
    this->text2()->setText(text2);

    auto *edit = m_form->findChild<window::TextBox *>(box);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(this->text1()->text(), text1After);
    QCOMPARE(this->text2()->text(), text2After);
}

void Form1Test::keyPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("button");
    // Key and modifiers travel through the table as plain int and are cast back in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text1After");
    QTest::addColumn<QString>("text2After");
    const QString command1 = QStringLiteral("Command1");
    const QString command2 = QStringLiteral("Command2");
    const QString before = QStringLiteral("vorher");
    const int none = Qt::NoModifier;

    QTest::newRow("Command1-Return")
        << presetText << command1 << int { Qt::Key_Return } << none << QString() << presetForm;
    QTest::newRow("Command1-keypad-Enter") << presetText << command1 << int { Qt::Key_Enter }
                                           << int { Qt::KeypadModifier } << QString() << presetForm;
    QTest::newRow("Command1-Space")
        << presetText << command1 << int { Qt::Key_Space } << none << QString() << presetForm;
    QTest::newRow("Command2-Return")
        << before << command2 << int { Qt::Key_Return } << none << presetText << presetForm;
    // The expected texts equal the starting ones: with Ctrl held, Return must not press the
    // button.
    QTest::newRow("Command2-Ctrl-Return-is-not-a-press")
        << before << command2 << int { Qt::Key_Return } << int { Qt::ControlModifier } << before
        << presetForm;
}

void Form1Test::keyPressesTheFocusedButton()
{
    QFETCH(QString, text1);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text1After);
    QFETCH(QString, text2After);
    this->text1()->setText(text1);
    // Text2 starts with the form in all rows. The Command1 rows therefore tell a press by the
    // emptied Text1, and the Command2 rows by the replaced Text1.
    text2()->setText(presetForm);

    auto *push = m_form->findChild<QPushButton *>(button);
    push->setFocus();
    // A disabled button cannot take the focus, so this also confirms that setText() has enabled it
    // before the key is sent.
    QCOMPARE(QApplication::focusWidget(), push);
    QTest::keyClick(push, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(this->text1()->text(), text1After);
    QCOMPARE(text2()->text(), text2After);
}

void Form1Test::undoTakesBackAConversion_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    const QString command1 = QStringLiteral("Command1");
    const QString command2 = QStringLiteral("Command2");
    const QString text1 = QStringLiteral("Text1");
    const QString text2 = QStringLiteral("Text2");
    const QString before = QStringLiteral("vorher");

    // The rows cover a box that the conversion empties, one it fills from empty and one whose text
    // it replaces. Each must come back with a single undo.
    QTest::newRow("Command1-emptied-Text1") << presetText << QString() << command1 << text1;
    QTest::newRow("Command1-filled-Text2") << presetText << QString() << command1 << text2;
    QTest::newRow("Command1-replaced-Text2") << presetText << before << command1 << text2;
    QTest::newRow("Command2-replaced-Text1") << before << presetForm << command2 << text1;
    QTest::newRow("Command2-filled-Text1") << QString() << presetForm << command2 << text1;
}

void Form1Test::undoTakesBackAConversion()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, button);
    QFETCH(QString, box);
    this->text1()->setText(text1);
    this->text2()->setText(text2);
    auto *edit = m_form->findChild<window::TextBox *>(box);
    // Read from the box after both texts are set, so it is exactly the state that the undo has to
    // bring back.
    const QString before = edit->text();

    QTest::mouseClick(m_form->findChild<QPushButton *>(button), Qt::LeftButton);
    const QString converted = edit->text();
    // Without a visible change the undo check below would prove nothing.
    QVERIFY(converted != before);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), before);
    // Undo changes a text without a click, and the buttons must follow. Undoing in Text2 after it
    // was filled from empty leaves both boxes empty and both buttons disabled.
    QCOMPARE(command1()->isEnabled(), !this->text1()->text().isEmpty());
    QCOMPARE(command2()->isEnabled(), !this->text2()->text().isEmpty());
    // Ctrl+Shift+Z is redo: the conversion comes back whole, again in one step.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit->text(), converted);
}

void Form1Test::longTextsCanBeUndone()
{
    // Beyond the history's bound together, each box keeps its latest step.
    const QString text(300'000, QLatin1Char('a'));
    text1()->setText(text);
    text2()->setText(QStringLiteral("vorher"));
    QTest::mouseClick(command1(), Qt::LeftButton);
    QVERIFY(text2()->text() == text);
    QVERIFY(text1()->text().isEmpty());
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(text1()->text() == text);
    QTest::keyClick(text2(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text2()->text(), QStringLiteral("vorher"));
    QTest::keyClick(text2(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(text2()->text() == text);
}

void Form1Test::millionCharactersRoundTrip()
{
    // ASCII, Latin-1, Windows-1252 punctuation, CJK and a surrogate pair: one to four bytes.
    const QString piece = QStringLiteral(u"Gr\u00FC\u00DFe \u20AC\u201E\u4E2D\u6587\U0001F600 x");
    QString text;
    // Stops at 71,429 pieces of 14 code units, which is 1,000,006, a little more than needed.
    while (text.size() < 1'000'000)
        text += piece;
    text.truncate(1'000'000 - 1); // 999999 % 14 == 7 keeps the surrogate pair at 10 and 11 whole
    // Brings the text back to exactly one million and marks its end, so a lost last character
    // shows.
    text += QLatin1Char('!');
    QCOMPARE(text.size(), 1'000'000);

    text1()->setText(text); // as if pasted
    QCOMPARE(text1()->text(), text);
    QTest::mouseClick(command1(), Qt::LeftButton);
    // The expected form comes straight from the library, so this step checks that the window
    // passes on a long text whole. The way back is then compared with the original text.
    const QString form = QString::fromStdU16String(conversion::UTF8_Encode(text.toStdU16String()));
    // A piece of 14 code units takes 26 bytes, and each byte becomes one character. 71,428 whole
    // pieces and the rest give 1,857,140.
    QVERIFY(form.size() > 1'800'000);
    QVERIFY(text2()->text() == form);
    QVERIFY(text1()->text().isEmpty());

    QTest::mouseClick(command2(), Qt::LeftButton);
    QVERIFY(text1()->text() == text);
    QVERIFY(text2()->text() == form);
}

void Form1Test::missingComponentCopiesTheText()
{
    // The factory yields null instead of a stream. Both buttons then carry the text over unchanged
    // and otherwise behave as usual, with Text1 emptied by Command1.
    const ScopedStreamFactory missing(
        [](std::u16string_view) -> std::unique_ptr<conversion::Stream> { return nullptr; });

    QTest::mouseClick(command1(), Qt::LeftButton);
    QCOMPARE(text2()->text(), presetText);
    QVERIFY(text1()->text().isEmpty());
    QVERIFY(!command1()->isEnabled());

    QTest::mouseClick(command2(), Qt::LeftButton);
    QCOMPARE(text1()->text(), presetText);
    QCOMPARE(text2()->text(), presetText);
}

void Form1Test::publicRoutinesHandOverToTheLibrary()
{
    QCOMPARE(m_form->UTF8_Encode(u"\u00E4\u00F6\u00FC"), u"\u00C3\u00A4\u00C3\u00B6\u00C3\u00BC");
    QCOMPARE(m_form->UTF8_Decode(u"\u00C3\u00A4\u00C3\u00B6\u00C3\u00BC"), u"\u00E4\u00F6\u00FC");
    // With an empty first argument the one routine reports false and the next returns an empty
    // string.
    QCOMPARE(m_form->UTF8_EncodeToFile(u"", u"never-written.txt"), false);
    QCOMPARE(m_form->UTF8_DecodeFromFile(u""), std::u16string());
}

void Form1Test::applicationCarriesTheVersionRecord()
{
    // Sets properties of the application, not of the window, so they stay in force for the tests
    // that run after this one.
    window::describeApplication();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("UTF-8 Konverter"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.00"));
    QVERIFY(!QApplication::organizationName().isEmpty());
    QVERIFY(QApplication::organizationDomain().endsWith(QStringLiteral("example.org")));
    QVERIFY(QGuiApplication::desktopFileName().startsWith(QStringLiteral("org.example.")));
    QVERIFY(QGuiApplication::applicationDisplayName() == QApplication::applicationName());
}

void Form1Test::closingTheWindowEndsTheProgram()
{
    // The timer fires only once exec() runs the event loop. Closing the last window makes Qt quit
    // that loop; if it did not, exec() would not return here.
    QTimer::singleShot(0, m_form.get(), &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!m_form->isVisible());
}

void Form1Test::screenshot()
{
    const QImage image = m_form->grab().toImage();
    QVERIFY(image.save(QStringLiteral(SCREENSHOT_PATH)));
    // Loading the file again shows that it is a readable image and not just that save() reported
    // success.
    QCOMPARE(QImage(QStringLiteral(SCREENSHOT_PATH)).size(), image.size());
}

// Supplies main() with a QApplication, which widgets need. The include below brings in the moc
// output for the Q_OBJECT class defined in this source file.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
