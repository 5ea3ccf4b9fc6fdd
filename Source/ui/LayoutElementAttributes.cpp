/*
 * Reads each control type's attributes from its layout element into a plain record, one static
 * read per record. Each read uses the record's field defaults as its fallbacks. Every read takes
 * the type's child element, except GroupAttributes, which takes the Parameter element itself.
 * Types with lists gather their Item or Column children in document order. Nothing is checked or
 * reported here: text is kept as written or converted by the XML element's readers, and colours go
 * through readLayoutColour or parseLayoutColour.
 */
#include "ui/LayoutElementAttributes.h"

#include "ui/LayoutSyntax.h"

// Only children tagged exactly "Item" count. An Item without ID or Value gets 0 for it, and
// duplicate IDs are kept, each in its own entry.
std::vector<LayoutItem> readLayoutItems (const juce::XmlElement& typeElement)
{
    std::vector<LayoutItem> items;

    for (auto* child : typeElement.getChildIterator())
    {
        if (child->getTagName() != "Item")
            continue;

        LayoutItem item;
        item.id = child->getIntAttribute ("ID", 0);
        item.value = child->getIntAttribute ("Value", 0);
        item.text = child->getStringAttribute ("Text");
        item.shortcut = child->getStringAttribute ("Shortcut");
        items.push_back (item);
    }

    return items;
}

GroupAttributes GroupAttributes::read (const juce::XmlElement& parameterElement)
{
    GroupAttributes a;
    // Style falls back to "Classic" only when absent, while LabelPosition stays empty.
    a.style = parameterElement.getStringAttribute ("Style", "Classic");
    a.labelPosition = parameterElement.getStringAttribute ("LabelPosition");
    return a;
}

ImgKnobAttributes ImgKnobAttributes::read (const juce::XmlElement& e)
{
    ImgKnobAttributes a;
    a.knobImage = e.getStringAttribute ("KnobImage");
    // Only the exact, case-sensitive text "Reversed" reverses the knob; "reversed" or any other
    // text leaves it forward.
    a.reversed = e.getStringAttribute ("Action") == "Reversed";
    // getIntAttribute uses its default only for an absent attribute, so Frames "" or "many" reads
    // as 0, not 1.
    a.frames = e.getIntAttribute ("Frames", 1);
    // getBoolAttribute reads text whose first non-space character is 1, t or y (either case) as
    // true and any other present text as false. So Disabled "yes" is true and Disabled "on" is
    // false.
    a.disabled = e.getBoolAttribute ("Disabled", false);
    a.endless = e.getBoolAttribute ("Endless", false);
    a.mobileStyle = e.getBoolAttribute ("MobileStyle", false);
    return a;
}

ImgButtonAttributes ImgButtonAttributes::read (const juce::XmlElement& e)
{
    ImgButtonAttributes a;
    a.buttonImage = e.getStringAttribute ("ButtonImage");
    // Here an absent ButtonType means momentary, unlike SquareButton and SvgButton, where absence
    // means latching.
    a.latching = e.getStringAttribute ("ButtonType") == "Latch";
    a.frames = e.getIntAttribute ("Frames", 2);
    a.reversed = e.getStringAttribute ("Action") == "Reversed";
    a.mouse = e.getBoolAttribute ("Mouse", true);
    a.autoRepeat = e.getBoolAttribute ("AutoRepeat", false);
    return a;
}

SquareButtonAttributes SquareButtonAttributes::read (const juce::XmlElement& e)
{
    SquareButtonAttributes a;
    // The "Latch" fallback applies only when ButtonType is absent. ButtonType "" or "latch" reads
    // as not latching, because the comparison is exact.
    a.latching = e.getStringAttribute ("ButtonType", "Latch") == "Latch";
    a.buttonImage = e.getStringAttribute ("ButtonImage");
    a.buttonImageWidth = e.getIntAttribute ("ButtonImageWidth", 0);
    a.buttonImageHeight = e.getIntAttribute ("ButtonImageHeight", 0);
    // Read as a double and narrowed to float with no clamping, so an opacity above 1 or below 0 is
    // kept.
    a.buttonImageOpacity = (float) e.getDoubleAttribute ("ButtonImageOpacity", 1.0);
    a.textOn = e.getStringAttribute ("TextOn");
    a.textOff = e.getStringAttribute ("TextOff");
    a.round = e.getStringAttribute ("Style") == "Round";
    // An empty default text is handed to readLayoutColour, which alone decides what a missing
    // Color becomes.
    a.colour = readLayoutColour (e, "Color", {});
    a.disabled = e.getBoolAttribute ("Disabled", false);
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    a.autoRepeat = e.getBoolAttribute ("AutoRepeat", false);
    a.noDragConflict = e.getBoolAttribute ("NoDragConflict", false);
    return a;
}

SvgButtonAttributes SvgButtonAttributes::read (const juce::XmlElement& e)
{
    SvgButtonAttributes a;
    a.svgFile = e.getStringAttribute ("SVGFile");
    // Unlike SquareButton, any text beginning with "latch" in any case counts, so "latch" and
    // "LatchMode" both latch, but a present empty ButtonType does not.
    a.latching = e.getStringAttribute ("ButtonType", "Latch").startsWithIgnoreCase ("Latch");
    a.textOn = e.getStringAttribute ("TextOn");
    a.textOff = e.getStringAttribute ("TextOff");
    // Colour defaults are given as text, in the same form a layout writes them.
    a.colourOn = readLayoutColour (e, "ColorOn", "0xFFE0E0E0");
    a.colourOff = readLayoutColour (e, "ColorOff", "0xFF303030");
    a.disabled = e.getBoolAttribute ("Disabled", false);
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    a.opacity = e.getDoubleAttribute ("Opacity", 1.0);
    a.fadeOutMs = e.getDoubleAttribute ("FadeOutMs", 250.0);
    a.autoRepeat = e.getBoolAttribute ("AutoRepeat", false);
    return a;
}

SingleImgButtonAttributes SingleImgButtonAttributes::read (const juce::XmlElement& e)
{
    SingleImgButtonAttributes a;
    a.buttonImage = e.getStringAttribute ("ButtonImage");
    a.opacity = (float) e.getDoubleAttribute ("Opacity", 1.0);
    a.mouse = e.getBoolAttribute ("Mouse", true);
    return a;
}

ImgSliderAttributes ImgSliderAttributes::read (const juce::XmlElement& e)
{
    ImgSliderAttributes a;
    a.sliderImage = e.getStringAttribute ("SliderImage");
    a.sliderBackground = e.getStringAttribute ("SliderBackground");
    a.mobileStyle = e.getBoolAttribute ("MobileStyle", false);
    return a;
}

CustomSliderAttributes CustomSliderAttributes::read (const juce::XmlElement& e)
{
    CustomSliderAttributes a;
    a.colour = readLayoutColour (e, "Color", {});
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    a.mobileStyle = e.getBoolAttribute ("MobileStyle", false);
    a.cornerSize = (float) e.getDoubleAttribute ("CornerSize", 6.0);
    return a;
}

CustomKnobAttributes CustomKnobAttributes::read (const juce::XmlElement& e)
{
    CustomKnobAttributes a;
    // These three colours stay as text and are empty when absent, so a colour that was not given
    // can be told apart from one that was.
    a.backgroundColour = e.getStringAttribute ("BackgroundColor");
    a.outlineColour = e.getStringAttribute ("OutlineColor");
    a.notchColour = e.getStringAttribute ("NotchColor");
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    a.showTextBox = e.getBoolAttribute ("ShowTextBox", false);
    a.innerLabel = e.getStringAttribute ("InnerLabel");
    a.radiusReduction = e.getDoubleAttribute ("RadiusReduction", 4.0);
    a.mobileStyle = e.getBoolAttribute ("MobileStyle", false);
    return a;
}

CustomComboBoxAttributes CustomComboBoxAttributes::read (const juce::XmlElement& e)
{
    CustomComboBoxAttributes a;
    a.labelPosition = e.getStringAttribute ("LabelPosition");
    a.backgroundColour = e.getStringAttribute ("BackgroundColor");
    a.labelBackgroundColour = e.getStringAttribute ("LabelBackgroundColor");
    a.textColour = e.getStringAttribute ("TextColor");
    a.outlineColour = e.getStringAttribute ("OutlineColor");
    // AnimationTime goes through the string reader and getIntValue, so absent, empty or
    // non-numeric text gives 0, and "150ms" gives 150.
    a.animationTime = e.getStringAttribute ("AnimationTime").getIntValue();
    a.drawArrow = e.getBoolAttribute ("DrawArrow", true);
    a.fontFace = e.getStringAttribute ("FontFace");
    a.itemWidth = e.getIntAttribute ("ItemWidth", 0);
    a.itemHeight = e.getIntAttribute ("ItemHeight", 0);
    a.forceOpenBelow = e.getBoolAttribute ("ForceOpenBelow", false);
    a.menuMode = e.getBoolAttribute ("MenuMode", false);
    a.noDragConflict = e.getBoolAttribute ("NoDragConflict", false);
    a.items = readLayoutItems (e);
    return a;
}

PadXYAttributes PadXYAttributes::read (const juce::XmlElement& e)
{
    PadXYAttributes a;
    a.backgroundImage = e.getStringAttribute ("BackgroundImage");
    a.knobImage = e.getStringAttribute ("KnobImage");
    a.marginX = e.getIntAttribute ("MarginX", 0);
    a.marginY = e.getIntAttribute ("MarginY", 0);
    // Both parameter IDs are kept exactly as written; nothing here checks that they name existing
    // parameters.
    a.parameterIdX = e.getStringAttribute ("ParameterID_X");
    a.parameterIdY = e.getStringAttribute ("ParameterID_Y");
    return a;
}

NeedleVuMeterAttributes NeedleVuMeterAttributes::read (const juce::XmlElement& e)
{
    NeedleVuMeterAttributes a;
    a.backgroundImage = e.getStringAttribute ("BackgroundImage");
    a.needleImage = e.getStringAttribute ("NeedleImage");
    // Frames falls back to 0 here, not to 1 as for ImgKnob or 2 as for ImgButton.
    a.frames = e.getIntAttribute ("Frames", 0);
    return a;
}

KeyboardAttributes KeyboardAttributes::read (const juce::XmlElement& e)
{
    KeyboardAttributes a;
    // Notes and channel are taken as written, with no check that StartNote lies below EndNote or
    // that VisibleNotes fits between them.
    a.startNote = e.getIntAttribute ("StartNote", 60);
    a.endNote = e.getIntAttribute ("EndNote", 84);
    a.channel = e.getIntAttribute ("Channel", 1);
    a.scroll = e.getBoolAttribute ("Scroll", true);
    a.whiteColour = readLayoutColour (e, "WhiteColor", "0xFFD0D0D0");
    a.visibleNotes = e.getIntAttribute ("VisibleNotes", 15);
    return a;
}

HtmlViewAttributes HtmlViewAttributes::read (const juce::XmlElement& e)
{
    HtmlViewAttributes a;
    a.colour = readLayoutColour (e, "Color", "0xFF000000");
    a.scroll = e.getBoolAttribute ("Scroll", true);
    a.mobileStyle = e.getBoolAttribute ("MobileStyle", false);
    a.src = e.getStringAttribute ("src");
    return a;
}

WebBrowserAttributes WebBrowserAttributes::read (const juce::XmlElement& e)
{
    WebBrowserAttributes a;
    a.src = e.getStringAttribute ("src");
    return a;
}

TableListAttributes TableListAttributes::read (const juce::XmlElement& e)
{
    TableListAttributes a;
    // Header and row heights fall back to 0 when absent; nothing here replaces 0 with a usable
    // size.
    a.headerHeight = e.getIntAttribute ("HeaderHeight", 0);
    a.rowHeight = e.getIntAttribute ("RowHeight", 0);

    auto selection = e.getStringAttribute ("AllowSelection");
    // Example: AllowSelection "multi" gives 2, "SINGLE" gives 1, and absent, empty or "None" gives
    // 0.
    a.selectionMode = selection.equalsIgnoreCase ("Single") ? 1 : (selection.equalsIgnoreCase ("Multi") ? 2 : 0);

    a.mobileStyle = e.getBoolAttribute ("MobileStyle", false);
    a.backgroundColour = readLayoutColour (e, "BackgroundColor", "0xFF000000");
    a.readOnly = e.getBoolAttribute ("ReadOnly", false);
    a.rowDragDelay = e.getIntAttribute ("RowDragDelay", 0);

    // Only children tagged exactly "Column" become columns, in document order; Items and other
    // children are skipped. A Column without Width gets 0.
    for (auto* child : e.getChildIterator())
    {
        if (child->getTagName() != "Column")
            continue;

        TableColumnAttributes column;
        column.title = child->getStringAttribute ("Title");
        column.width = child->getIntAttribute ("Width", 0);
        column.sortable = child->getBoolAttribute ("Sortable", false);
        column.readOnly = child->getBoolAttribute ("ReadOnly", false);
        column.toolTip = child->getStringAttribute ("ToolTip");
        a.columns.push_back (column);
    }

    return a;
}

SlideSelectorAttributes SlideSelectorAttributes::read (const juce::XmlElement& e)
{
    SlideSelectorAttributes a;
    a.slideImage = e.getStringAttribute ("SlideImage");
    a.frames = e.getIntAttribute ("Frames", 0);
    a.showArrows = e.getBoolAttribute ("ShowArrows", false);
    // ArrowColor stays as text, empty when absent, like CustomKnob's colours.
    a.arrowColour = e.getStringAttribute ("ArrowColor");
    a.mouse = e.getBoolAttribute ("Mouse", true);
    return a;
}

TextFieldAttributes TextFieldAttributes::read (const juce::XmlElement& e)
{
    TextFieldAttributes a;
    a.labelWidth = e.getIntAttribute ("LabelWidth", 0);
    return a;
}

VuMeterAttributes VuMeterAttributes::read (const juce::XmlElement& e)
{
    VuMeterAttributes a;
    a.colour = readLayoutColour (e, "Color", {});
    a.green = e.getIntAttribute ("Green", 0);
    a.yellow = e.getIntAttribute ("Yellow", 0);
    a.red = e.getIntAttribute ("Red", 0);
    // These dB bounds are whole numbers, so dbMin "-60.5" reads as -60, whereas VuMeter3 reads its
    // bounds as numbers.
    a.dbMin = e.getIntAttribute ("dbMin", 0);
    a.dbMax = e.getIntAttribute ("dbMax", 0);
    a.linearScale = e.getBoolAttribute ("LinearScale", false);
    a.reversed = e.getBoolAttribute ("Reversed", false);
    a.holdPeak = e.getBoolAttribute ("HoldPeak", false);
    a.holdTime = e.getIntAttribute ("HoldTime", 0);
    a.roundedStyle = e.getBoolAttribute ("RoundedStyle", false);
    return a;
}

VuMeter3Attributes VuMeter3Attributes::read (const juce::XmlElement& e)
{
    VuMeter3Attributes a;
    a.orientation = e.getIntAttribute ("Orientation", 0);
    a.linearScale = e.getBoolAttribute ("LinearScale", false);
    // Read as doubles and narrowed to float; -64 and 6 apply only when the attribute is absent.
    a.dbMin = (float) e.getDoubleAttribute ("dbMin", -64.0);
    a.dbMax = (float) e.getDoubleAttribute ("dbMax", 6.0);
    a.redLevel = (float) e.getDoubleAttribute ("RedLevel", 0.0);
    a.yellowLevel = (float) e.getDoubleAttribute ("YellowLevel", -12.0);
    a.holdPeak = e.getBoolAttribute ("HoldPeak", true);
    a.holdTime = e.getIntAttribute ("HoldTime", 3);
    a.colourRed = readLayoutColour (e, "ColorRed", "0xFFFF0000");
    a.colourYellow = readLayoutColour (e, "ColorYellow", "0xFFFFFF00");
    a.colourGreen = readLayoutColour (e, "ColorGreen", "0xFF008000");
    a.colourBackground = readLayoutColour (e, "ColorBackground", "0xFF555555");
    a.drawGradients = e.getBoolAttribute ("DrawGradients", true);
    a.drawOutline = e.getBoolAttribute ("DrawOutline", true);
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    return a;
}

ImgAnimationAttributes ImgAnimationAttributes::read (const juce::XmlElement& e)
{
    ImgAnimationAttributes a;
    a.animationImage = e.getStringAttribute ("AnimationImage");
    a.frames = e.getIntAttribute ("Frames", 0);
    return a;
}

SlideMenuAttributes SlideMenuAttributes::read (const juce::XmlElement& e)
{
    SlideMenuAttributes a;
    a.colour = readLayoutColour (e, "Color", {});
    a.itemHeight = e.getIntAttribute ("ItemHeight", 30);
    a.itemSpacing = e.getIntAttribute ("ItemSpacing", 0);
    // ItemHeight and AnimationTime have their own fallbacks of 30 and 250 here, unlike
    // CustomComboBox, whose AnimationTime falls back to 0.
    a.animationTime = e.getIntAttribute ("AnimationTime", 250);
    a.useBlur = e.getBoolAttribute ("UseBlur", false);
    a.items = readLayoutItems (e);
    return a;
}

RockerSwitchAttributes RockerSwitchAttributes::read (const juce::XmlElement& e)
{
    RockerSwitchAttributes a;
    // "ON" and "OFF" apply only when the labels are absent, so an empty OnLabel stays empty.
    a.onLabel = e.getStringAttribute ("OnLabel", "ON");
    a.offLabel = e.getStringAttribute ("OffLabel", "OFF");
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    a.backgroundColour = readLayoutColour (e, "BackgroundColor", "0x00000000");

    // SwitchColor's text is read once and used twice: it is parsed for the switch colour and
    // passed as OnColor's default. A layout that sets only SwitchColor therefore gets the same
    // colour for both.
    auto switchColourText = e.getStringAttribute ("SwitchColor", "0xFFA0A0A0");
    a.switchColour = parseLayoutColour (switchColourText);
    a.textColour = readLayoutColour (e, "TextColor", "0xFFA0A0A0");
    a.onColour = readLayoutColour (e, "OnColor", switchColourText);
    a.outlineColour = readLayoutColour (e, "OutlineColor", "0x00000000");

    auto style = e.getStringAttribute ("Style", "Normal");
    // Exact, case-sensitive match: "Oval" gives ovalStyle and "Rounded" gives roundedStyle, while
    // "oval", "Round" or an absent Style gives normalStyle.
    a.style = style == "Oval" ? ovalStyle : (style == "Rounded" ? roundedStyle : normalStyle);
    a.version = e.getIntAttribute ("Version", 1);
    a.fullSize = e.getBoolAttribute ("FullSize", false);
    return a;
}

LedAttributes LedAttributes::read (const juce::XmlElement& e)
{
    LedAttributes a;
    a.colour = readLayoutColour (e, "Color", {});
    return a;
}

RollerBoxAttributes RollerBoxAttributes::read (const juce::XmlElement& e)
{
    RollerBoxAttributes a;
    a.labelPosition = e.getStringAttribute ("LabelPosition", "Top");
    a.backgroundColour = readLayoutColour (e, "BackgroundColor", "0xFF000000");
    a.textColour = readLayoutColour (e, "TextColor", "0xFFFFFFFF");
    // Uses the shared Item reader, so each item carries ID, Value, Text and Shortcut, whichever of
    // them the box uses.
    a.items = readLayoutItems (e);
    return a;
}
