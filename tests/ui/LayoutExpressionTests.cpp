#include "ui/LayoutExpression.h"

#include <gtest/gtest.h>

namespace
{
// A UI 1024 x 768 at (0, 0) whose previous control sat at x 100, y 200.
const LayoutPositionKeywords xKeywords { 100, 1024, 768, 512 };
const LayoutPositionKeywords yKeywords { 200, 1024, 768, 384 };

// The previous control was 50 wide and 20 high.
const LayoutSizeKeywords widthKeywords { 50, 1024, 768, 1024 };
const LayoutSizeKeywords heightKeywords { 20, 1024, 768, 768 };
}

TEST (LayoutExpression, PositionsFromNumbersKeywordsAndSigns)
{
    struct Case { const char* text; int x; int y; };

    const Case cases[] =
    {
        { "140",        140,  140 },
        { "",           0,    0 },
        { "last",       100,  200 },
        { "last+140",   240,  340 },
        { "last - 50",  50,   150 },
        { "LAST+1",     101,  201 },     // keywords ignore case
        { "right-74",   950,  950 },     // right is the UI's right edge on both axes
        { "bottom-25",  743,  743 },
        { "center",     512,  384 },
        { "center+10",  522,  394 },
        { "lastright",  1024, 1024 },    // a later keyword overrides an earlier one
        { "bottomlast", 100,  200 },
        { " last",      0,    0 },       // the first match starts at the blank and has no letters
        { "1.9",        1,    1 },
        { "12abc",      12,   12 },      // text after the first match is ignored
        { "abc",        0,    0 },       // letters that name no keyword
        { "+5",         5,    5 },       // without a keyword the sign belongs to the number
        { "-5",         -5,   -5 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (evaluateLayoutPosition (c.text, xKeywords), c.x) << c.text;
        EXPECT_EQ (evaluateLayoutPosition (c.text, yKeywords), c.y) << c.text;
    }
}

TEST (LayoutExpression, SizesFromNumbersKeywordsAndPercentages)
{
    struct Case { const char* text; int width; int height; };

    const Case cases[] =
    {
        { "64",         64,   64 },
        { "last",       0,    0 },       // sizes need digits
        { "last+0",     50,   20 },
        { "last-10",    40,   10 },
        { "width",      0,    0 },
        { "width-24",   1000, 1000 },    // width and height are the UI's on both attributes
        { "height - 8", 760,  760 },
        { "25%",        256,  192 },
        { "50%",        512,  384 },
        { "33%",        337,  253 },     // truncated: 1024 x 33 x 0.01 = 337.92
        { "10 %",       10,   10 },      // a blank before the sign makes it plain 10
        { "x 10",       10,   10 },      // the first match with digits starts at "x"
        { "",           0,    0 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (evaluateLayoutSize (c.text, widthKeywords), c.width) << c.text;
        EXPECT_EQ (evaluateLayoutSize (c.text, heightKeywords), c.height) << c.text;
    }
}

TEST (LayoutExpression, HugeNumbersSaturateInsteadOfOverflowing)
{
    EXPECT_EQ (evaluateLayoutPosition ("99999999999", xKeywords), std::numeric_limits<int>::max());
    EXPECT_EQ (evaluateLayoutPosition ("last+99999999999", xKeywords), std::numeric_limits<int>::max());
    EXPECT_EQ (evaluateLayoutPosition ("last-99999999999", xKeywords), 100 - std::numeric_limits<int>::max());
    EXPECT_GT (evaluateLayoutSize ("99999999999%", widthKeywords), 0);
}
