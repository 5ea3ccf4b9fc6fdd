#include "FieldChecks.h"
#include "FormFields.h"

#include <gtest/gtest.h>

TEST (FieldChecks, Utf8AndCleanTextTable)
{
    struct Case { const char* name; std::string text; bool validUtf8; bool clean; };

    const Case cases[] = {
        { "ascii",                "Organ 1",                     true,  true  },
        { "accented",             "Orgue d\xc3\xa9j\xc3\xa0",   true,  true  },
        { "four-byte",            "\xf0\x9f\x8e\xb9",            true,  true  },
        { "overlong slash",       "\xc0\xaf",                    false, false },
        { "surrogate",            "\xed\xa0\x80",                false, false },
        { "past U+10FFFF",        "\xf4\x90\x80\x80",            false, false },
        { "truncated",            "ab\xe2\x82",                  false, false },
        { "lone continuation",    "\x80",                        false, false },
        { "control character",    "a\nb",                        true,  false },
        { "nul",                  std::string ("a\0b", 3),       true,  false },
        { "delete",               "a\x7f",                       true,  false },
        { "non-character U+FFFE", "\xef\xbf\xbe",                true,  false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (fieldChecks::isValidUtf8 (c.text), c.validUtf8) << c.name;
        EXPECT_EQ (fieldChecks::isCleanText (c.text, 1, 32), c.clean) << c.name;
    }
}

TEST (FieldChecks, LengthsCountCodePoints)
{
    std::string accented32, accented33;

    for (int i = 0; i < 32; ++i)
        accented32 += "\xc3\xa9";

    accented33 = accented32 + "\xc3\xa9";

    EXPECT_TRUE (fieldChecks::isCleanText (accented32, 1, 32));
    EXPECT_FALSE (fieldChecks::isCleanText (accented33, 1, 32));
    EXPECT_FALSE (fieldChecks::isCleanText ("", 1, 32));
    EXPECT_TRUE (fieldChecks::isCleanText ("", 0, 32));
}

TEST (FieldChecks, Base64AndIntegers)
{
    EXPECT_TRUE (fieldChecks::isBase64 ("SGVsbG8=", 4, 100));
    EXPECT_TRUE (fieldChecks::isBase64 ("+/+/ab==", 4, 100));
    EXPECT_FALSE (fieldChecks::isBase64 ("SGVsbG8", 4, 100));     // not padded to four
    EXPECT_FALSE (fieldChecks::isBase64 ("SGV sbG8", 4, 100));    // a space (a lost "+")
    EXPECT_FALSE (fieldChecks::isBase64 ("SG=sbG8=", 4, 100));    // padding inside
    EXPECT_FALSE (fieldChecks::isBase64 ("S===", 4, 100));
    EXPECT_FALSE (fieldChecks::isBase64 ("SGVsbG8=", 4, 4));      // over the limit

    EXPECT_EQ (fieldChecks::parsePositiveInteger ("42", 100), 42);
    EXPECT_FALSE (fieldChecks::parsePositiveInteger ("0", 100));
    EXPECT_FALSE (fieldChecks::parsePositiveInteger ("-1", 100));
    EXPECT_FALSE (fieldChecks::parsePositiveInteger ("1e3", 100000));
    EXPECT_FALSE (fieldChecks::parsePositiveInteger ("1 OR 1=1", 100));
    EXPECT_FALSE (fieldChecks::parsePositiveInteger ("101", 100));
    EXPECT_FALSE (fieldChecks::parsePositiveInteger ("99999999999999999999999", INT64_MAX));

    EXPECT_EQ (fieldChecks::restoreBase64Plus ("ab cd/e="), "ab+cd/e=");
}

TEST (FormFields, DecodingAndRefusals)
{
    const auto fields = formFields::parse ("a=save&did=ab%2Bc+d/e==&unm=J%C3%BCrgen&&empty");
    ASSERT_TRUE (fields);
    EXPECT_EQ (fields->at ("a"), "save");
    EXPECT_EQ (fields->at ("did"), "ab+c d/e==");   // "=" padding kept, "+" read as a space
    EXPECT_EQ (fields->at ("unm"), "J\xc3\xbcrgen");
    EXPECT_EQ (fields->at ("empty"), "");

    EXPECT_FALSE (formFields::parse ("a=find&a=del"));     // a name twice
    EXPECT_FALSE (formFields::parse ("a=%2"));             // a cut escape
    EXPECT_FALSE (formFields::parse ("a=%zz"));
    EXPECT_FALSE (formFields::parse ("=value"));

    std::string many;
    for (int i = 0; i <= (int) formFields::maximumFields; ++i)
        many += "k" + std::to_string (i) + "=v&";
    EXPECT_FALSE (formFields::parse (many));

    EXPECT_EQ (formFields::queryOf ("/x.asp?a=list&ftp=1#top"), "a=list&ftp=1");
    EXPECT_EQ (formFields::queryOf ("/x.asp"), "");
}

TEST (FieldChecks, CanonicalBase64HasOneSpellingPerValue)
{
    // 32 bytes: 43 characters and one "=", the last character's two low bits unused.
    const std::string id = "YmVuY2htYXJrLWRldmljZS0wMDAwMDAwMDAwMDAwMDA=";

    struct Case { const char* why; std::string text; std::size_t bytes; bool canonical; };
    const Case cases[] = {
        { "32 bytes",                     id,                               32, true  },
        { "unused bits set (same bytes)", id.substr (0, 42) + "B=",         32, false },
        { "no padding",                   id.substr (0, 43),                32, false },
        { "padding doubled",              id.substr (0, 42) + "==",         32, false },
        { "33 bytes",                     id.substr (0, 43) + "A",          32, false },
        { "fewer bytes",                  "QUJD",                           32, false },
        { "one byte, canonical",          "QQ==",                           1,  true  },
        { "one byte, bits left over",     "QR==",                           1,  false },
        { "two bytes, canonical",         "QUI=",                           2,  true  },
        { "two bytes, bits left over",    "QUJ=",                           2,  false },
        { "three bytes",                  "QUJD",                           3,  true  },
        { "padding inside",               "QU=D",                           3,  false },
        { "a space (a lost plus)",        "QU D",                           3,  false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fieldChecks::isCanonicalBase64 (c.text, c.bytes), c.canonical) << c.why;
}
