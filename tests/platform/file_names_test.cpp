// The name rules of the file systems a client folder can live on. The Windows rule is a pure
// function, so it is checked here on every system; windows/files_wtest.cpp checks it against Win32.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.hpp"

namespace veyra::platform {
namespace {

TEST(FileNames, KeysAreEqualExactlyWhenTheRuleMakesOneFile) {
    struct Row {
        const char* a;
        const char* b;
        bool exact_same;
        bool windows_same;
    };
    const Row rows[] = {
        {"bin/x.dll", "/bin/x.dll", true, true},
        {"bin/x.dll", "///bin/x.dll", true, true},
        {"bin/x.dll", "BIN/X.DLL", false, true},
        {"bin/x.dll", "bin/x.dll.", false, true},
        {"bin/x.dll", "bin/x.dll ", false, true},
        {"bin/x.dll", "bin/x.dll. .", false, true},
        {"bin/x.dll", "bin ./x.dll", false, true},
        {"bin/x.dll", "bin/x.dl", false, false},
        {"bin/x.dll", "bin/x.dll/", false, false},
        {"bin/x.dll", "bin/.x.dll", false, false},
        {"bin/x.dll", " bin/x.dll", false, false},  // a leading blank stays
        {"bin/x.dll", "bin/x_dll", false, false},
        // Latin-1, Latin Extended-A, Greek and Cyrillic fold like NTFS does.
        {"mapas/\xC3\xA1rea.map", "MAPAS/\xC3\x81REA.MAP", false, true},           // á Á
        {"\xC5\x82\xC3\xB3\x64\xC5\xBA", "\xC5\x81\xC3\x93\x44\xC5\xB9", false, true},  // łódź ŁÓDŹ
        {"\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3", false, true},                    // σς ΣΣ
        {"\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", "\xD0\x9A\xD0\x90\xD0\xA0\xD0\xA2\xD0\x90", false, true},  // карта
        {"\xD1\x97", "\xD0\x87", false, true},                                    // ї Ї
        // Latin Extended-B, Latin Extended Additional and the Cyrillic supplement.
        {"\xC8\x99tiri", "\xC8\x98TIRI", false, true},                             // ș Ș
        {"\xC7\x8E", "\xC7\x8D", false, true},                                    // ǎ Ǎ (odd upper)
        {"\xE1\xBA\xA1i", "\xE1\xBA\xA0I", false, true},                          // ạ Ạ
        {"\xE1\xBB\xB9", "\xE1\xBB\xB8", false, true},                            // ỹ Ỹ
        {"\xD3\x99", "\xD3\x98", false, true},                                    // ә Ә
        {"\xD3\x82", "\xD3\x81", false, true},                                    // ӂ Ӂ (odd upper)
        {"\xD4\xAF", "\xD4\xAE", false, true},                                    // ԯ Ԯ
        {"\xC8\x99", "\xC8\x9A", false, false},                                   // ș Ț are no pair
        {"\xE1\xBA\xA1", "\xE1\xBA\xA2", false, false},                           // ạ Ả are no pair
        {"\xC3\xA1", "a", false, false},                                          // no accent folding
        {"\xC3\xB7", "\xC3\x97", false, false},                                   // ÷ and × are no pair
        // Bytes that are not UTF-8 pass through and still compare.
        {"a\xFF", "A\xFF", false, true},
        {"a\xFF", "a\xFE", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " | " + row.b);
        EXPECT_EQ(name_key(row.a, NameRule::Exact) == name_key(row.b, NameRule::Exact), row.exact_same);
        EXPECT_EQ(name_key(row.a, NameRule::Windows) == name_key(row.b, NameRule::Windows), row.windows_same);
    }
    EXPECT_EQ(name_key("/Bin/X.dll", NameRule::Exact), "Bin/X.dll");
}

TEST(FileNames, DeviceNamesAreRecognisedWithOrWithoutAnExtension) {
    struct Row {
        const char* piece;
        bool device;
    };
    const Row rows[] = {
        {"CON", true},        {"con", true},        {"Con.txt", true},     {"NUL.tar.gz", true},
        {"prn", true},        {"AUX", true},        {"aux.", true},        {"NUL ", true},
        {"nul .txt", true},   {"COM1", true},       {"com9.log", true},    {"LPT1", true},
        {"lpt5.dat", true},   {"COM0", true},       {"LPT0", true},        {"CONIN$", true},
        {"conout$.x", true},  {"COM\xC2\xB9", true}, {"lpt\xC2\xB3.txt", true},
        {"CONSOLE", false},   {"CON1", false},      {"NULL", false},       {"COM", false},
        {"COM10", false},     {"LPT", false},       {"LPTA", false},       {"xCON", false},
        {"con_x.txt", false}, {" CON", false},      {"COM\xC2\xB4", false}, {"auxiliar.dat", false},
        {"", false},          {".con", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(is_device_name(row.piece), row.device) << "\"" << row.piece << "\"";
        EXPECT_EQ(refused_piece(row.piece, NameRule::Windows), row.device || std::string(row.piece).empty())
            << "\"" << row.piece << "\"";
        EXPECT_FALSE(refused_piece(row.piece, NameRule::Exact)) << "\"" << row.piece << "\"";
    }
}

// A short name reaches a file the manifest may also name by its long name, so that shape is refused
// like "..": "~" and digits ending a base of at most 8 characters, with at most 3 after the dot.
TEST(FileNames, WindowsRefusesPiecesShapedLikeShortNames) {
    struct Row {
        const char* piece;
        bool short_shape;
    };
    const Row rows[] = {
        {"INTERF~1", true},      {"interf~1", true},      {"PROGRA~2.DLL", true}, {"AB12CD~1.TXT", true},
        {"X~12", true},          {"~1", true},            {"INTERF~1.", true},    {"INTERF~1 ", true},
        {"A~1.B", true},         {"interface", false},    {"INTERF~", false},     {"INTERF~X", false},
        {"INTER~1A", false},     {"INTERFAC~1", false},   {"X~1.DLLX", false},    {"X~1.A.B", false},
        {"save~old.dat", false}, {"~", false},            {"a~b", false},         {"X.~1", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(has_short_name_shape(row.piece), row.short_shape) << "\"" << row.piece << "\"";
        EXPECT_EQ(refused_piece(row.piece, NameRule::Windows), row.short_shape) << "\"" << row.piece << "\"";
        EXPECT_FALSE(refused_piece(row.piece, NameRule::Exact)) << "\"" << row.piece << "\"";
    }
}

TEST(FileNames, WindowsRefusesPiecesMadeOnlyOfDotsAndBlanks) {
    for (const char* piece : {"", ".", "..", "...", ". ", ".. ", " ", " . "}) {
        EXPECT_TRUE(refused_piece(piece, NameRule::Windows)) << "\"" << piece << "\"";
    }
    for (const char* piece : {"a.", "a ", "..a", ". a"}) {
        EXPECT_FALSE(refused_piece(piece, NameRule::Windows)) << "\"" << piece << "\"";
    }
}

}  // namespace
}  // namespace veyra::platform
