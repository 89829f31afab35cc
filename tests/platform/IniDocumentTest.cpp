/*
 * Pins down the text side of the settings: parse() reads a file, value() looks a key up without
 * regard to case, setValue() and removeSection() edit, and serialize() gives the bytes back. Two
 * promises run through the tests: a value that was set is read back exactly, and text that no edit
 * touched keeps its bytes, line ends and odd lines included. The later tests check both with
 * hand-made files, with scrambled ones and after many rewrites.
 */
#include "platform/IniDocument.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

TEST(IniDocument, ValuesRoundTripExactly)
{
    // Each of these could be lost in a plain key=value line: outer spaces would be trimmed, quotes
    // stripped, line breaks would split the line. A backslash followed by n must also stay apart
    // from a real line break.
    const std::string values[] = {
        "", "plain", " leading", "trailing ", "\ttab", "\"quoted\"", "\"", "a=b=c", "; not a comment", "# nor this",
        "back\\slash\\", "line\nbreak", "cr\rlf\r\n", "bell\x07", "日本語", "[not a section]", "x\\n", "\\\"",
        std::string(5000, 'z'),
    };
    for (const std::string& v : values) {
        IniDocument doc;
        doc.setValue("Nembra_2\\General", "Key", v);
        const std::string text = doc.serialize();
        // The line end here is a bare \n, so a \r in the text could only be one from a value that
        // was written raw.
        EXPECT_EQ(text.find('\r'), std::string::npos) << v; // one line per key
        const IniDocument back = IniDocument::parse(text);
        EXPECT_EQ(back.value("Nembra_2\\General", "Key"), v) << text;
    }
}

TEST(IniDocument, PlainValuesStayPlain)
{
    IniDocument doc;
    // Semicolon, hash, equals sign and backslash inside a value need no quoting, and parentheses
    // are fine in a key.
    doc.setValue("S", "Name(12)", "Quiet; # = \\");
    EXPECT_EQ(doc.serialize(), "[S]\nName(12)=Quiet; # = \\\n");
}

TEST(IniDocument, ReadingRules)
{
    // Spaces around key and value are trimmed, and quotes keep the spaces inside them. A quote
    // that is not closed is ordinary text, so Broken keeps its leading quote.
    const IniDocument doc = IniDocument::parse("orphan=1\r\n"
                                               "[Nembra_2\\General]\r\n"
                                               "  ShowTrayIcon =  False  \r\n"
                                               "showtrayicon=True\r\n"
                                               "; comment=yes\r\n"
                                               "junk\r\n"
                                               "Quoted=\"  x  \"\r\n"
                                               "Broken=\"open\r\n"
                                               "[nembra_2\\general]\r\n"
                                               "Later=2\r\n");
    EXPECT_EQ(doc.value("Nembra_2\\General", "ShowTrayIcon"), "False"); // first wins, any case
    EXPECT_EQ(doc.value("NEMBRA_2\\GENERAL", "showTRAYicon"), "False");
    EXPECT_EQ(doc.value("Nembra_2\\General", "Quoted"), "  x  ");
    EXPECT_EQ(doc.value("Nembra_2\\General", "Broken"), "\"open");
    EXPECT_EQ(doc.value("Nembra_2\\General", "Later"), "2");   // a repeated section still counts
    EXPECT_EQ(doc.value("Nembra_2\\General", "comment"), std::nullopt);
    EXPECT_EQ(doc.value("", "orphan"), std::nullopt);           // keys outside a section belong to none
}

TEST(IniDocument, EditsKeepWhatTheyDoNotTouch)
{
    IniDocument doc = IniDocument::parse("; top comment\norphan=1\n[A]\nx=1\n; inside\n\n[B]\ny=2\n");
    // The new key goes below the section's last line with text and above the blank line that sets
    // off the next section.
    doc.setValue("A", "z", "3");
    // Finds x whatever the case and changes the value only; the key keeps the spelling of the
    // file.
    doc.setValue("a", "X", "9");
    EXPECT_TRUE(doc.removeSection("b"));
    // False because the section went with the call before, under another spelling.
    EXPECT_FALSE(doc.removeSection("B"));
    // The blank line left in front of the removed section now parts [C] from [A], so no second one
    // is added.
    doc.setValue("C", "k", "v");
    EXPECT_EQ(doc.serialize(), "; top comment\norphan=1\n[A]\nx=9\n; inside\nz=3\n\n[C]\nk=v\n");
}

TEST(IniDocument, HostileInputDoesNotCrash)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows it; a plain literal would end there when
    // made into a string.
    std::string input = "[\n]\n[]\n=\n==\n[a\n\xff\xfe\x00\x01=\x02\n\"\n"s;
    // A long run of quotes, which makes costly work of rescanning for the closing one.
    input += "[S]\nk=" + std::string(300000, '"') + "\n";
    const IniDocument doc = IniDocument::parse(input);
    EXPECT_TRUE(doc.value("S", "k").has_value());
    EXPECT_FALSE(doc.serialize().empty());
}

} // namespace
} // namespace nembra

namespace nembra {
namespace {

// Files as people and other programs leave them; each must come back byte for byte.
const std::string kAsWritten[] = {
    "",
    "\xEF\xBB\xBF",
    "\xEF\xBB\xBF[Nembra_2\\General]\r\nShowTrayIcon=False\r\n",
    "[Nembra_2\\General]\rShowTrayIcon=False\rUseSSTP=True\r",
    "[A]\r\nx=1\ny=2\rz=3",
    "[A] ; the user's note\nx=1\n[B]]trailing]\n",
    "; header comment\r\n\r\n[A]\r\njunk line\r\r\n  spaced  =  value  \r\n",
    "[A]\nquoted=\"  kept  \"\nbroken=\"open\nx=\\n\n",
    "orphan=1\n[A]\n\n\n",
    "[A]\nname=caf\xE9\nsjis=\x90\xDD\x92\xE8\n",
    "\n\r\n\r\r\n",
    "[\n]\n[]\n=\n==\n[a\n\"\n\t\n",
};

// Covers the byte-order mark, lone \r and mixed line ends, a last line without an end, junk lines
// and bytes that are not UTF-8.
TEST(IniDocumentFormat, UnchangedDocumentWritesBackTheSameBytes)
{
    for (const std::string& text : kAsWritten)
        EXPECT_EQ(IniDocument::parse(text).serialize(), text) << text;
}

TEST(IniDocumentFormat, WhatPeopleWriteIsReadAsTheyMeantIt)
{
    struct Case {
        std::string text, section, key;
        std::optional<std::string> value;
    };
    // The section name ends at the first closing bracket, so a bracket in the note behind it does
    // no harm. The mark in front of the first header must not become part of a line, and bytes
    // that are not UTF-8 are handed out as they are.
    const Case cases[] = {
        {"\xEF\xBB\xBF[Nembra_2\\General]\r\nShowTrayIcon=False\r\n", "Nembra_2\\General", "ShowTrayIcon", "False"},
        {"[A]\rx=1\ry=2\r", "A", "y", "2"},
        {"[A]\r\nx=1\ny=2\rz=3", "A", "z", "3"},
        {"[A] ; note ]\nx=1\n", "A", "x", "1"},
        {"[A]\nname=caf\xE9\n", "A", "name", "caf\xE9"},
        {"[A]\n  spaced  =  value  \r\n", "A", "spaced", "value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniDocument::parse(c.text).value(c.section, c.key), c.value) << c.text;
}

TEST(IniDocumentFormat, EditsTouchOnlyTheirLinesAndFollowTheFilesLineEnds)
{
    struct Case {
        std::string before, after;
    };
    // The same three edits run on each file: x changed through other spellings, y added, and
    // section B created after a blank line.
    const Case cases[] = {
        // CR-only file: changed, added and new-section lines all end in CR.
        {"[A]\rx=1\r", "[A]\rx=2\ry=3\r\r[B]\rk=v\r"},
        // No line end at the end: the last line gets the file's own before anything follows it.
        {"[A]\r\nx=1", "[A]\r\nx=2\r\ny=3\r\n\r\n[B]\r\nk=v\r\n"},
        // Header note, spacing and byte-order mark stay; only the value is rewritten.
        {"\xEF\xBB\xBF[A] ; mine\n  x = 1\nnote\r\n", "\xEF\xBB\xBF[A] ; mine\n  x = 2\nnote\r\ny=3\n\n[B]\nk=v\n"},
    };
    for (const Case& c : cases) {
        IniDocument doc = IniDocument::parse(c.before);
        doc.setValue("a", "X", "2");
        doc.setValue("A", "y", "3");
        doc.setValue("B", "k", "v");
        EXPECT_EQ(doc.serialize(), c.after) << c.before;
    }
}

TEST(IniDocumentFormat, WritingTheValueAlreadyThereChangesNoByte)
{
    // Neither value needs its quotes, so writing it afresh would drop them. An equal value
    // therefore has to be noticed before the line is touched.
    const std::string text = "[A]\nx = \"1\"\nq=\"plain\"\n";
    IniDocument doc = IniDocument::parse(text);
    doc.setValue("A", "x", "1");
    doc.setValue("A", "q", "plain");
    EXPECT_EQ(doc.serialize(), text);
}

// A small deterministic generator of hostile files and edits.
struct Scramble {
    uint32_t state;
    // Unsigned arithmetic wraps the same way everywhere, so a seed gives the same files on each
    // machine and a failing round can be repeated.
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    std::string text(std::size_t pieces)
    {
        // Whole tokens next to halves of them, such as a cut-off escape or a byte-order mark in
        // mid-file, so that nearly valid files come up often.
        static const char* const kPieces[] = {"[", "]", "=", "\r", "\n", "\r\n", ";", "#", " ", "\t", "a", "B",
                                              "\"", "\\", "x", "\xEF\xBB\xBF", "\xff", "\xE9", "[A]", "k=", "\\x4",
                                              "\\n", "0"};
        std::string out;
        for (std::size_t i = 0; i < pieces; ++i)
            out += kPieces[next() % std::size(kPieces)];
        return out;
    }
};

TEST(IniDocumentFormat, RoundTripPropertiesHoldForScrambledFiles)
{
    Scramble gen{12345};
    for (int round = 0; round < 2000; ++round) {
        const std::string text = gen.text(gen.next() % 60);
        IniDocument doc = IniDocument::parse(text);
        ASSERT_EQ(doc.serialize(), text) << "write-back of what was read";

        // Sections and keys differ in case from the pieces, so hits on existing lines, repeated
        // keys and new sections all get their turn.
        const std::string section = gen.next() % 2 ? "A" : "b";
        const std::string key = gen.next() % 2 ? "k" : "X";
        const std::string value = gen.text(gen.next() % 8);
        // In about one round of four a section goes first, which may be the one that is then
        // written to.
        if (gen.next() % 4 == 0)
            doc.removeSection(gen.next() % 2 ? "a" : "B");
        doc.setValue(section, key, value);
        // A scrambled file can hold a key twice. The edit has to change the line that the lookup
        // reads, or the old value would still win.
        ASSERT_EQ(doc.value(section, key), value) << text;

        const std::string written = doc.serialize();
        const IniDocument again = IniDocument::parse(written);
        ASSERT_EQ(again.value(section, key), value) << "a value set reads back unchanged: " << written;
        // What the program wrote must parse and write back unchanged, or a file would drift from
        // one save to the next.
        ASSERT_EQ(again.serialize(), written) << "second parse is a fixed point";
    }
}

} // namespace
} // namespace nembra

namespace nembra {
namespace {

// Rewritten values leave old text behind until it is dropped; the lines that stay must not move.
TEST(IniDocumentFormat, ManyRewritesKeepEveryOtherLineAndLookup)
{
    IniDocument doc = IniDocument::parse("; note\r\n[A]\r\n x = 0\r\nkeep=1\r\n[Gone]\r\ng=1\r\n");
    // Added behind [Gone], which is then removed, so both edits have moved lines before the
    // rewriting starts.
    doc.setValue("B", "b", "first");
    ASSERT_TRUE(doc.removeSection("gone"));
    const std::string filler(900, 'v');
    // The values for x come to some 360,000 characters in all, while the text that remains is
    // under 1,000.
    for (int i = 0; i < 400; ++i) {
        doc.setValue("A", "X", filler + std::to_string(i));
        doc.setValue("b", "B", std::to_string(i));
    }
    EXPECT_EQ(doc.value("a", "x"), filler + "399");
    EXPECT_EQ(doc.value("B", "b"), "399");
    EXPECT_EQ(doc.value("A", "keep"), "1");
    // The space before x and those around its equals sign outlast all rewrites. The blank line in
    // front of [B] went with the section it followed.
    EXPECT_EQ(doc.serialize(), "; note\r\n[A]\r\n x = " + filler + "399\r\nkeep=1\r\n[B]\r\nb=399\r\n");
}

} // namespace
} // namespace nembra
