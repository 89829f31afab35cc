#include "platform/IniDocument.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

TEST(IniDocument, ValuesRoundTripExactly)
{
    const std::string values[] = {
        "", "plain", " leading", "trailing ", "\ttab", "\"quoted\"", "\"", "a=b=c", "; not a comment", "# nor this",
        "back\\slash\\", "line\nbreak", "cr\rlf\r\n", "bell\x07", "日本語", "[not a section]", "x\\n", "\\\"",
        std::string(5000, 'z'),
    };
    for (const std::string& v : values) {
        IniDocument doc;
        doc.setValue("Nembra_2\\General", "Key", v);
        const std::string text = doc.serialize();
        EXPECT_EQ(text.find('\r'), std::string::npos) << v; // one line per key
        const IniDocument back = IniDocument::parse(text);
        EXPECT_EQ(back.value("Nembra_2\\General", "Key"), v) << text;
    }
}

TEST(IniDocument, PlainValuesStayPlain)
{
    IniDocument doc;
    doc.setValue("S", "Name(12)", "Quiet; # = \\");
    EXPECT_EQ(doc.serialize(), "[S]\nName(12)=Quiet; # = \\\n");
}

TEST(IniDocument, ReadingRules)
{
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
    doc.setValue("A", "z", "3");
    doc.setValue("a", "X", "9");
    EXPECT_TRUE(doc.removeSection("b"));
    EXPECT_FALSE(doc.removeSection("B"));
    doc.setValue("C", "k", "v");
    EXPECT_EQ(doc.serialize(), "; top comment\norphan=1\n[A]\nx=9\n; inside\nz=3\n\n[C]\nk=v\n");
}

TEST(IniDocument, HostileInputDoesNotCrash)
{
    using namespace std::string_literals;
    std::string input = "[\n]\n[]\n=\n==\n[a\n\xff\xfe\x00\x01=\x02\n\"\n"s;
    input += "[S]\nk=" + std::string(300000, '"') + "\n";
    const IniDocument doc = IniDocument::parse(input);
    EXPECT_TRUE(doc.value("S", "k").has_value());
    EXPECT_FALSE(doc.serialize().empty());
}

} // namespace
} // namespace nembra
