/*
 * Checks the GBK conversions of the app layer against stored bytes and typed text. fromGbk turns
 * stored bytes into shown text. toGbk converts exactly or gives no value, while toGbkStandIn and
 * toGbkHtml always give some bytes. missingInGbk and refusalMessage name the characters GBK cannot
 * hold. The password and path helpers convert in both directions. Each _data slot feeds rows
 * through QFETCH to the slot of the same name, and the last test drives RichTextEditor::tidy.
 */
#include <QtTest>

#include "app/editor/rich_text_editor.h"
#include "app/gbk_text.h"

using namespace qz::app;

namespace {
// Shared by the tables and the path test, so the same bytes serve as stored input and as expected
// output.
const std::string kZhongWen = "\xD6\xD0\xCE\xC4";  // 中文
}

class GbkTextTest : public QObject {
    Q_OBJECT
  private slots:
    void storedTextsAreShown_data();
    void storedTextsAreShown();
    void typedTextsConvert_data();
    void typedTextsConvert();
    void refusalsNameWhatGbkLacks();
    void passwordsAndPaths();
    void tidyingKeepsTheTextAfterACharacterGbkLacks();
};

void GbkTextTest::storedTextsAreShown_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("Ab 1") << QStringLiteral("Ab 1");
    QTest::newRow("chinese") << QByteArray::fromStdString(kZhongWen) << QStringLiteral("中文");
    // The single byte 0x80 must decode as the euro sign, a whole character and not a lead byte.
    QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("€");
    // A lead byte at the end has no partner, so it becomes one U+FFFD and the text before it is
    // kept.
    QTest::newRow("lone lead byte") << QByteArray("a\x81") << QStringLiteral("a\uFFFD");
    // A space cannot complete a pair, so it is kept rather than swallowed as a trail byte.
    QTest::newRow("lead byte before a space") << QByteArray("\x81 z") << QStringLiteral("\uFFFD z");
}

void GbkTextTest::storedTextsAreShown() {
    QFETCH(QByteArray, gbk);
    QFETCH(QString, shown);
    QCOMPARE(fromGbk(gbk.toStdString()), shown);
}

// The same typed text through the exact form, the stand-in form and the
// HTML form.
void GbkTextTest::typedTextsConvert_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exact");  // whether toGbk holds it
    // For exact rows this column is also what toGbk must produce, so one column serves both
    // checks.
    QTest::addColumn<QByteArray>("standIn");
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("empty") << QString() << true << QByteArray() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("Ab 1") << true << QByteArray("Ab 1")
                           << QByteArray("Ab 1");
    QTest::newRow("chinese") << QStringLiteral("中文") << true
                             << QByteArray::fromStdString(kZhongWen)
                             << QByteArray::fromStdString(kZhongWen);
    QTest::newRow("euro") << QStringLiteral("€") << true << QByteArray("\x80")
                          << QByteArray("\x80");
    // Characters outside GBK give toGbk no value. toGbkStandIn puts '?' in their place and
    // toGbkHtml a decimal reference, e.g. U+1F600 as &#128512;.
    QTest::newRow("emoji") << QStringLiteral("a\U0001F600b") << false << QByteArray("a?b")
                           << QByteArray("a&#128512;b");
    QTest::newRow("hangul") << QStringLiteral("한") << false << QByteArray("?")
                            << QByteArray("&#54620;");
    // The no-break space is not exact, yet toGbkStandIn gives a plain space for it rather than
    // '?'.
    QTest::newRow("no-break space")
        << QStringLiteral("a\u00A0b") << false << QByteArray("a b") << QByteArray("a&#160;b");
    // A lone surrogate has no code point to reference, so its html column is left empty and that
    // check is skipped.
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) << false << QByteArray("?") << QByteArray();
}

void GbkTextTest::typedTextsConvert() {
    QFETCH(QString, typed);
    QFETCH(bool, exact);
    QFETCH(QByteArray, standIn);
    QFETCH(QByteArray, html);
    const auto gbk = toGbk(typed);
    QCOMPARE(gbk.has_value(), exact);
    // Only exact rows have bytes to compare, and fromGbk must bring them back to exactly the typed
    // text.
    if (exact) {
        QCOMPARE(QByteArray::fromStdString(*gbk), standIn);
        QCOMPARE(fromGbk(*gbk), typed);  // back as typed
    }
    QCOMPARE(QByteArray::fromStdString(toGbkStandIn(typed)), standIn);
    // An empty html column means no check, except in the empty row, where empty is the expected
    // result.
    if (!html.isEmpty() || typed.isEmpty())
        QCOMPARE(QByteArray::fromStdString(toGbkHtml(typed)), html);
}

void GbkTextTest::refusalsNameWhatGbkLacks() {
    const QString name = QStringLiteral("Ab한글\U0001F600€한");
    // Missing characters come back in first-seen order with duplicates dropped: the second 한 is
    // not repeated, and A, b and € are left out.
    QCOMPARE(missingInGbk(name), QStringLiteral("한글\U0001F600"));
    QCOMPARE(missingInGbk(QStringLiteral("中文€")), QString());
    // The message names the field first, then the same missing characters, then a line asking for
    // other characters.
    QCOMPARE(QString::fromStdString(refusalMessage("目录名", name)),
             QStringLiteral("目录名中有不能保存的字符：한글\U0001F600\n请换用其它字符!"));
}

void GbkTextTest::passwordsAndPaths() {
    // A typed password is checked as GBK, as it was set.
    QCOMPARE(passwordGbk("中文"), kZhongWen);
    QCOMPARE(passwordGbk("ab"), std::string("ab"));

    // value_or("-") turns a failed conversion into a failed comparison instead of reading an empty
    // optional.
    QCOMPARE(gbkOfPath(std::filesystem::path("/书/中文.qzd")).value_or("-"),
             std::string("/\xCA\xE9/") + kZhongWen + ".qzd");
    // A path GBK cannot hold is not stored at all, not cut.
    QVERIFY(!gbkOfPath(std::filesystem::path("/tmp/a\xF0\x9F\x98\x80.qzd")));
    // pathOfGbk goes the other way, turning GBK bytes into a path with the UTF-8 name.
    QCOMPARE(pathOfGbk(kZhongWen + "/x"), std::filesystem::path("中文/x"));
    // Bytes that are not GBK never reach a file name raw.
    QCOMPARE(pathOfGbk("a\x81"), std::filesystem::path("a\xEF\xBF\xBD"));
}

// "文档整理" goes through GBK: a character GBK lacks must not end the text.
void GbkTextTest::tidyingKeepsTheTextAfterACharacterGbkLacks() {
    RichTextEditor editor;
    editor.setEditable(true);
    // The emoji sits between 甲 and 乙, and 丙 follows a line break, so both the rest of the line and
    // a later paragraph are checked.
    editor.text()->setPlainText(QStringLiteral("甲\U0001F600乙\n丙"));
    editor.tidy(false);
    const QString after = editor.text()->toPlainText();
    // Only 乙 and 丙 must survive, and the emoji need not. On failure the tidied text is printed.
    QVERIFY2(after.contains(QStringLiteral("乙")) && after.contains(QStringLiteral("丙")),
             qPrintable(after));
}

QTEST_MAIN(GbkTextTest)
#include "gbk_text_test.moc"
