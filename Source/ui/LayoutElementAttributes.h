#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What a layout says about one control: the attributes every Parameter
// carries, and one record per own control type holding every attribute of the
// type's child element with its default. The interpreter reads them all, so
// the instrument's own control classes are built from exactly these values.
// Image, font, page and SVG attributes keep the file name as written; the
// interpreter turns it into a resource.

// The attributes common to every Parameter, evaluated.
struct LayoutParameter
{
    juce::String id;
    juce::String label;
    juce::Colour labelColour;
    double labelSize = 15.0;
    juce::String type;
    juce::String title;      // Title, Label when empty, HelpText when given
    juce::String helpText;
    juce::Rectangle<int> bounds;
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 0.0;
    double defaultValue = 0.0;
    juce::String shadow;
    juce::String textContent;  // all text inside the Parameter, trimmed, tabs removed
};

struct LayoutItem
{
    int id = 0;
    int value = 0;            // RollerBox only
    juce::String text;
    juce::String shortcut;    // SlideMenu only
};

// Every Item child, in document order (other children skipped).
std::vector<LayoutItem> readLayoutItems (const juce::XmlElement& typeElement);

struct GroupAttributes   // read from the Parameter itself; there is no child element
{
    juce::String style;          // "Classic"
    juce::String labelPosition;
    static GroupAttributes read (const juce::XmlElement& parameterElement);
};

struct ImgKnobAttributes
{
    juce::String knobImage;      // required film strip
    bool reversed = false;       // Action "Reversed"
    int frames = 1;
    bool disabled = false;
    bool endless = false;
    bool mobileStyle = false;
    static ImgKnobAttributes read (const juce::XmlElement& typeElement);
};

struct ImgButtonAttributes
{
    juce::String buttonImage;    // required film strip
    bool latching = false;       // ButtonType exactly "Latch"
    int frames = 2;
    bool reversed = false;
    bool mouse = true;
    bool autoRepeat = false;
    static ImgButtonAttributes read (const juce::XmlElement& typeElement);
};

struct SquareButtonAttributes
{
    bool latching = true;        // ButtonType exactly "Latch" (the default)
    juce::String buttonImage;    // optional icon
    int buttonImageWidth = 0;
    int buttonImageHeight = 0;
    float buttonImageOpacity = 1.0f;
    juce::String textOn;
    juce::String textOff;
    bool round = false;          // Style exactly "Round"
    juce::Colour colour;
    bool disabled = false;
    juce::String labelPosition;  // "Top"
    bool autoRepeat = false;
    bool noDragConflict = false;
    static SquareButtonAttributes read (const juce::XmlElement& typeElement);
};

struct SvgButtonAttributes
{
    juce::String svgFile;        // optional
    bool latching = true;        // ButtonType starting with "Latch", ignoring case
    juce::String textOn;
    juce::String textOff;
    juce::Colour colourOn;
    juce::Colour colourOff;
    bool disabled = false;
    juce::String labelPosition;  // "Top"
    double opacity = 1.0;
    double fadeOutMs = 250.0;
    bool autoRepeat = false;
    static SvgButtonAttributes read (const juce::XmlElement& typeElement);
};

struct SingleImgButtonAttributes
{
    juce::String buttonImage;    // required
    float opacity = 1.0f;
    bool mouse = true;
    static SingleImgButtonAttributes read (const juce::XmlElement& typeElement);
};

struct ImgSliderAttributes
{
    juce::String sliderImage;    // required thumb
    juce::String sliderBackground;
    bool mobileStyle = false;
    static ImgSliderAttributes read (const juce::XmlElement& typeElement);
};

struct CustomSliderAttributes
{
    juce::Colour colour;
    juce::String labelPosition;  // "Top"
    bool mobileStyle = false;
    float cornerSize = 6.0f;
    static CustomSliderAttributes read (const juce::XmlElement& typeElement);
};

struct CustomKnobAttributes
{
    juce::String backgroundColour;   // colours apply only when given
    juce::String outlineColour;
    juce::String notchColour;
    juce::String labelPosition;      // "Top"
    bool showTextBox = false;
    juce::String innerLabel;
    double radiusReduction = 4.0;
    bool mobileStyle = false;
    static CustomKnobAttributes read (const juce::XmlElement& typeElement);
};

struct CustomComboBoxAttributes
{
    juce::String labelPosition;      // empty: caption on the left
    juce::String backgroundColour;   // colours apply only when given
    juce::String labelBackgroundColour;
    juce::String textColour;
    juce::String outlineColour;
    int animationTime = 0;
    bool drawArrow = true;
    juce::String fontFace;
    int itemWidth = 0;
    int itemHeight = 0;
    bool forceOpenBelow = false;
    bool menuMode = false;
    bool noDragConflict = false;
    std::vector<LayoutItem> items;
    static CustomComboBoxAttributes read (const juce::XmlElement& typeElement);
};

struct PadXYAttributes
{
    juce::String backgroundImage;    // optional
    juce::String knobImage;          // required
    int marginX = 0;
    int marginY = 0;
    juce::String parameterIdX;
    juce::String parameterIdY;
    static PadXYAttributes read (const juce::XmlElement& typeElement);
};

struct NeedleVuMeterAttributes
{
    juce::String backgroundImage;    // optional
    juce::String needleImage;        // required film strip
    int frames = 0;
    static NeedleVuMeterAttributes read (const juce::XmlElement& typeElement);
};

struct KeyboardAttributes
{
    int startNote = 60;
    int endNote = 84;
    int channel = 1;
    bool scroll = true;
    juce::Colour whiteColour;        // 0xFFD0D0D0
    int visibleNotes = 15;
    static KeyboardAttributes read (const juce::XmlElement& typeElement);
};

struct HtmlViewAttributes
{
    juce::Colour colour;             // 0xFF000000
    bool scroll = true;
    bool mobileStyle = false;
    juce::String src;
    static HtmlViewAttributes read (const juce::XmlElement& typeElement);
};

struct WebBrowserAttributes
{
    juce::String src;
    static WebBrowserAttributes read (const juce::XmlElement& typeElement);
};

struct TableColumnAttributes
{
    juce::String title;
    int width = 0;
    bool sortable = false;
    bool readOnly = false;
    juce::String toolTip;
};

struct TableListAttributes
{
    int headerHeight = 0;
    int rowHeight = 0;
    int selectionMode = 0;           // AllowSelection: 1 "Single", 2 "Multi" (ignoring case), else 0
    bool mobileStyle = false;
    juce::Colour backgroundColour;   // 0xFF000000
    bool readOnly = false;
    int rowDragDelay = 0;
    std::vector<TableColumnAttributes> columns;
    static TableListAttributes read (const juce::XmlElement& typeElement);
};

struct SlideSelectorAttributes
{
    juce::String slideImage;         // created even when absent
    int frames = 0;
    bool showArrows = false;
    juce::String arrowColour;
    bool mouse = true;
    static SlideSelectorAttributes read (const juce::XmlElement& typeElement);
};

struct TextFieldAttributes
{
    int labelWidth = 0;
    static TextFieldAttributes read (const juce::XmlElement& typeElement);
};

struct VuMeterAttributes
{
    juce::Colour colour;
    int green = 0;
    int yellow = 0;
    int red = 0;
    int dbMin = 0;
    int dbMax = 0;
    bool linearScale = false;
    bool reversed = false;
    bool holdPeak = false;
    int holdTime = 0;
    bool roundedStyle = false;
    static VuMeterAttributes read (const juce::XmlElement& typeElement);
};

struct VuMeter3Attributes
{
    int orientation = 0;
    bool linearScale = false;
    float dbMin = -64.0f;
    float dbMax = 6.0f;
    float redLevel = 0.0f;
    float yellowLevel = -12.0f;
    bool holdPeak = true;
    int holdTime = 3;
    juce::Colour colourRed;          // 0xFFFF0000
    juce::Colour colourYellow;       // 0xFFFFFF00
    juce::Colour colourGreen;        // 0xFF008000
    juce::Colour colourBackground;   // 0xFF555555
    bool drawGradients = true;
    bool drawOutline = true;
    juce::String labelPosition;      // "Top"
    static VuMeter3Attributes read (const juce::XmlElement& typeElement);
};

struct ImgAnimationAttributes
{
    juce::String animationImage;     // required film strip
    int frames = 0;
    static ImgAnimationAttributes read (const juce::XmlElement& typeElement);
};

struct SlideMenuAttributes
{
    juce::Colour colour;
    int itemHeight = 30;
    int itemSpacing = 0;
    int animationTime = 250;
    bool useBlur = false;
    std::vector<LayoutItem> items;
    static SlideMenuAttributes read (const juce::XmlElement& typeElement);
};

struct RockerSwitchAttributes
{
    juce::String onLabel;            // "ON"
    juce::String offLabel;           // "OFF"
    juce::String labelPosition;      // "Top"
    juce::Colour backgroundColour;   // 0x00000000
    juce::Colour switchColour;       // 0xFFA0A0A0
    juce::Colour textColour;         // 0xFFA0A0A0
    juce::Colour onColour;           // the SwitchColor text by default
    juce::Colour outlineColour;      // 0x00000000
    int style = 0;                   // Style: exactly "Oval" or "Rounded", else normal
    int version = 1;
    bool fullSize = false;
    // As the rocker's own style numbers: square, rounded corners, oval ends.
    static constexpr int normalStyle = 0, roundedStyle = 1, ovalStyle = 2;
    static RockerSwitchAttributes read (const juce::XmlElement& typeElement);
};

struct LedAttributes
{
    juce::Colour colour;
    static LedAttributes read (const juce::XmlElement& typeElement);
};

struct RollerBoxAttributes
{
    juce::String labelPosition;      // "Top"
    juce::Colour backgroundColour;   // 0xFF000000
    juce::Colour textColour;         // 0xFFFFFFFF
    std::vector<LayoutItem> items;
    static RollerBoxAttributes read (const juce::XmlElement& typeElement);
};
