#include "ui/PluginUI.h"

#include "ui/LayoutChecks.h"
#include "ui/LayoutSyntax.h"
#include "ui/TruncateToInt.h"
#include "ui/controls/TylCustomKnob.h"
#include "ui/controls/TylCustomSlider.h"
#include "ui/controls/TylRockerSwitch.h"
#include "ui/controls/TylSVGButton.h"
#include "ui/controls/TylSquareButton2.h"

#include <cmath>
#include <cstring>

// Building each layout type's control into its panel, with the steps and
// checks they share.

namespace
{
constexpr int minimumFullRangeDragPixels = 128;
constexpr int sliderTextBoxWidth = 40;
constexpr int knobTextBoxHeight = 20;
constexpr int repeatInitialDelayMs = 1000;
constexpr int repeatDelayMs = 500;
constexpr int repeatMinimumDelayMs = 100;
constexpr int keyboardLowestVisibleKey = 60;
constexpr float keyboardBlackKeyLength = 0.61f;
constexpr int octaveForMiddleC = 5;            // note 60 is C5
constexpr int meterRefreshesPerSecond = 30;
constexpr int lowestMidiNote = 0, highestMidiNote = 127;
constexpr int lowestMidiChannel = 1, highestMidiChannel = 16;
constexpr int largestMenuSpacingPercent = 50;

using Kind = LayoutAttributeKind;

// A page resource is UTF-8 text up to its first zero byte.
juce::String utf8TextUpToZero (const char* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    auto length = (int) strnlen (data, (size_t) sizeInBytes);
    return juce::String::fromUTF8 (data, length);
}
}

//==============================================================================
// Shared steps

void PluginUI::placeControl (juce::Component& panel, juce::Component& control, const LayoutParameter& p, Naming naming)
{
    control.setComponentID (p.id);

    if (naming == Naming::idNameAndTitle)
        control.setName (p.label);

    if (naming != Naming::idOnly)
        control.setTitle (p.title);

    control.setBounds (p.bounds);
    panel.addAndMakeVisible (control);
}

void PluginUI::addShadowAndCaption (juce::Component& panel, juce::Component& control, const LayoutParameter& p,
                                    const juce::String& placement, bool centred, const juce::Path& outline)
{
    addShadow (control, p, outline);

    if (p.label.isNotEmpty())
        addCaption (panel, control, p, placement, centred);
}

void PluginUI::addCaption (juce::Component& panel, juce::Component& control, const LayoutParameter& p,
                           const juce::String& placement, bool centred)
{
    auto* caption = labels.add (new juce::Label ({}, p.label));
    caption->setComponentID ("label_for_" + p.id);
    caption->setColour (juce::Label::textColourId, p.labelColour);
    caption->setFont (juce::Font ((float) p.labelSize));

    if (centred)
        caption->setJustificationType (juce::Justification::centred);

    panel.addAndMakeVisible (caption);
    caption->attachToComponent (&control, placement != "Top");
}

void PluginUI::addShadow (juce::Component& control, const LayoutParameter& p, const juce::Path& outline)
{
    if (p.shadow.isEmpty())
        return;

    auto shadow = parseLayoutShadow (p.shadow);

    if (shadow.radius < 0)
    {
        appendLayoutError (layoutErrors, p, "Shadow radius " + juce::String (shadow.radius) + " is below 0; using 0");
        shadow.radius = 0;
    }

    shadowers.add (new TylDropShadower (control, shadow.colour, shadow.radius, shadow.offset, outline));
}

void PluginUI::setUpLayoutSlider (juce::Slider& slider, const LayoutParameter& p, int fullRangeDragPixels)
{
    slider.setDoubleClickReturnValue (true, p.defaultValue);
    slider.setRange (p.minimum, p.maximum, p.step);
    slider.setValue (p.defaultValue, juce::dontSendNotification);
    slider.setMouseDragSensitivity (juce::jmax (1, fullRangeDragPixels));
    slider.addListener (this);
}

void PluginUI::setUpLatchingButton (juce::Button& button, const LayoutParameter& p)
{
    button.setClickingTogglesState (true);
    button.setToggleState (p.defaultValue > 0.0, juce::dontSendNotification);
    button.addListener (this);
}

void PluginUI::setUpMomentaryButton (juce::Button& button, const LayoutParameter& p)
{
    button.onClick = momentaryClickReport (button, p);
}

std::function<void()> PluginUI::momentaryClickReport (juce::Component& control, const LayoutParameter& p)
{
    // The UI owns the control, so both outlive this callback.
    return [this, &control, id = p.id, helpText = p.helpText]
    {
        if (helpText.isNotEmpty())
            showHelpBubble (control, helpText, helpBubble);

        report (id, 0.0);
    };
}

//==============================================================================
// Checks of layout input

juce::Image PluginUI::loadRequiredImage (const LayoutParameter& p, const char* attribute, const juce::String& fileName)
{
    auto image = loadImage (fileName);

    if (! image.isValid())
        appendLayoutError (layoutErrors, p, juce::String (attribute) + " \"" + fileName
                                             + "\" is not an embedded picture; the control is left out");

    return image;
}

juce::Image PluginUI::loadOptionalImage (const LayoutParameter& p, const char* attribute, const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    auto image = loadImage (fileName);

    if (! image.isValid())
        appendLayoutError (layoutErrors, p, juce::String (attribute) + " \"" + fileName
                                             + "\" is not an embedded picture; drawn without it");

    return image;
}

void PluginUI::checkFilmStrip (const LayoutParameter& p, const juce::XmlElement& e, const char* attribute,
                               const juce::Image& image, int frames, bool pagesSideBySide)
{
    checkLayoutAttributes (layoutErrors, p, e, { { "Frames", Kind::wholeNumber } });

    if (! image.isValid())
        return;

    auto length = pagesSideBySide ? image.getWidth() : image.getHeight();
    auto what = juce::String (attribute) + " (" + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()) + ")";

    if (frames < 1)
        appendLayoutError (layoutErrors, p, "Frames " + juce::String (frames) + " is below 1; " + what + " is shown as one frame");
    else if (frames > length)
        appendLayoutError (layoutErrors, p, "Frames " + juce::String (frames) + " is more than " + what + " holds; shown as "
                                             + juce::String (length) + " frames");
    else if (length % frames != 0)
        appendLayoutError (layoutErrors, p, what + " does not divide into " + juce::String (frames) + " frames; each frame is "
                                             + juce::String (length / frames) + " pixels");
}

juce::Image PluginUI::loadFilmStrip (const LayoutParameter& p, const juce::XmlElement& e, const char* attribute,
                                     const juce::String& fileName, int frames)
{
    auto strip = loadRequiredImage (p, attribute, fileName);

    if (strip.isValid())
        checkFilmStrip (p, e, attribute, strip, frames);

    return strip;
}

//==============================================================================
// Framework types

void PluginUI::buildSlider (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto orientation = e.getStringAttribute ("Orientation");
    auto showLabel = e.getStringAttribute ("ShowLabel");
    auto labelWidth = e.getStringAttribute ("LabelWidth").getIntValue();
    auto vertical = orientation == "Vertical";

    auto* slider = sliders.add (new juce::Slider());
    slider->setSliderStyle (orientation == "IncDec" ? juce::Slider::IncDecButtons
                                                    : (vertical ? juce::Slider::LinearVertical
                                                                : juce::Slider::LinearHorizontal));
    placeControl (panel, *slider, p, Naming::idNameAndTitle);
    setUpLayoutSlider (*slider, p, juce::jmax (minimumFullRangeDragPixels, p.bounds.getWidth(), p.bounds.getHeight()));

    if (p.step == 0.0)
        slider->setNumDecimalPlacesToDisplay (2);

    slider->setColour (juce::Slider::thumbColourId, juce::Colours::white);
    slider->setColour (juce::Slider::trackColourId, juce::Colour (0xFF555555));
    slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF555555));
    slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider->setLookAndFeel (&lookAndFeel);

    if (vertical)
    {
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }
    else
    {
        slider->setBounds (p.bounds.withTrimmedLeft (labelWidth));
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, p.bounds.getHeight());
    }

    addCaption (panel, *slider, p, vertical ? juce::String ("Top") : showLabel);
}

void PluginUI::buildComboBox (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto* box = comboBoxes.add (new juce::ComboBox());
    placeControl (panel, *box, p, Naming::idNameAndTitle);
    box->setEditableText (e.getStringAttribute ("Editable").containsIgnoreCase ("true"));
    box->setLookAndFeel (&lookAndFeel);
    box->addListener (this);

    // The framework leaves out items with id 0 or without text.
    for (auto& item : readLayoutItems (e))
        box->addItem (item.text, item.id);

    box->setSelectedId (truncateToInt (p.defaultValue), juce::dontSendNotification);
    addCaption (panel, *box, p, e.getStringAttribute ("LabelPosition", "Top"));
}

void PluginUI::buildToggleButton (const LayoutParameter& p, juce::Component& panel)
{
    auto* button = switchButtons.add (new juce::ToggleButton (p.label));
    placeControl (panel, *button, p, Naming::idNameAndTitle);
    button->addListener (this);
    button->setToggleState (p.defaultValue > 0.0, juce::dontSendNotification);
}

void PluginUI::buildRadioButton (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto* button = textButtons.add (new juce::TextButton (p.label));
    button->setRadioGroupId (e.getIntAttribute ("GroupID", 0));
    button->setClickingTogglesState (true);
    placeControl (panel, *button, p, Naming::idNameAndTitle);
    button->addListener (this);
    button->setToggleState (p.defaultValue > 0.0, juce::dontSendNotification);

    auto edge = e.getStringAttribute ("Edge");
    int connectedEdges = 0;

    if (! edge.startsWithIgnoreCase ("Left"))
        connectedEdges |= juce::Button::ConnectedOnLeft;

    if (! edge.startsWithIgnoreCase ("Right"))
        connectedEdges |= juce::Button::ConnectedOnRight;

    button->setConnectedEdges (connectedEdges);

    if (e.getStringAttribute ("OffColor").isNotEmpty())
    {
        auto offColour = readLayoutColour (e, "OffColor", {});
        button->setColour (juce::TextButton::buttonColourId, offColour);
        button->setColour (juce::TextButton::textColourOffId, offColour.contrasting());
    }

    if (e.getStringAttribute ("OnColor").isNotEmpty())
    {
        auto onColour = readLayoutColour (e, "OnColor", {});
        button->setColour (juce::TextButton::buttonOnColourId, onColour);
        button->setColour (juce::TextButton::textColourOnId, onColour.contrasting());
    }
}

void PluginUI::buildTextButton (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto* button = textButtons.add (new juce::TextButton (p.label));
    placeControl (panel, *button, p, Naming::idNameAndTitle);
    button->addListener (this);
    button->setColour (juce::TextButton::buttonColourId, readLayoutColour (e, "Color", {}));

    if (e.getBoolAttribute ("AutoRepeat", false))
        button->setRepeatSpeed (repeatInitialDelayMs, repeatDelayMs, repeatMinimumDelayMs);

    addShadow (*button, p);
}

void PluginUI::buildLabel (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto id = p.id.isNotEmpty() ? p.id : "_unnamed_label_" + juce::String (labels.size());
    auto clickable = e.getBoolAttribute ("Mouse", false);

    juce::Label* label = nullptr;

    if (clickable)
    {
        auto* clickableLabel = new ClickableLabel (id, p.textContent);
        clickableLabel->onClick = [this, id] { report (id, 0.0); };
        label = clickableLabel;
    }
    else
    {
        label = new juce::Label (id, p.textContent);
        label->setInterceptsMouseClicks (false, false);
    }

    labels.add (label);
    label->setComponentID (id);
    label->setBounds (p.bounds);

    juce::Font font;

    if (auto typeface = loadTypeface (e.getStringAttribute ("FontFace")))
        font = juce::Font (typeface);

    font.setHeight ((float) juce::jmax (8, p.bounds.getHeight() - 4));

    auto style = e.getStringAttribute ("Style");

    if (style.isNotEmpty())
    {
        font.setBold (style.containsIgnoreCase ("Bold"));
        font.setItalic (style.containsIgnoreCase ("Italic"));
    }

    label->setFont (font);
    label->setColour (juce::Label::textColourId, readLayoutColour (e, "Color", "0xFFFFFFFF"));
    label->setColour (juce::Label::backgroundColourId, readLayoutColour (e, "BackgroundColor", "0x00000000"));

    auto justify = e.getStringAttribute ("Justify");

    if (justify.containsIgnoreCase ("center"))
        label->setJustificationType (juce::Justification::centred);
    else if (justify.containsIgnoreCase ("right"))
        label->setJustificationType (juce::Justification::centredRight);

    panel.addAndMakeVisible (label);
}

void PluginUI::buildTextEditor (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto* editor = textEditors.add (new juce::TextEditor (p.id));
    placeControl (panel, *editor, p, Naming::idAndTitle);

    auto multiline = e.getBoolAttribute ("Multiline", true);
    auto readOnly = e.getBoolAttribute ("ReadOnly", false);

    editor->setMultiLine (multiline, true);
    editor->setInputRestrictions (e.getIntAttribute ("MaxLength", 0), e.getStringAttribute ("InputRestriction"));
    editor->setReturnKeyStartsNewLine (multiline && ! readOnly);

    if (! multiline)
        editor->setIndents (4, 2);

    editor->setReadOnly (readOnly);

    auto backgroundColour = readLayoutColour (e, "Color", "0x00000000");
    auto textColourText = e.getStringAttribute ("TextColor");
    editor->setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    editor->setColour (juce::TextEditor::textColourId, textColourText.isNotEmpty() ? parseLayoutColour (textColourText)
                                                                                  : backgroundColour.contrasting());

    juce::Font font;

    if (auto typeface = loadTypeface (e.getStringAttribute ("FontFace", "Verdana")))
        font = juce::Font (typeface);

    font.setHeight (multiline ? (float) e.getDoubleAttribute ("FontSize", 18.0)
                              : 0.8f * (float) p.bounds.getHeight());
    editor->setFont (font);
    editor->setText (p.textContent, false);

    addShadowAndCaption (panel, *editor, p, e.getStringAttribute ("LabelPosition", "Top"));
}

void PluginUI::buildInclude (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto file = e.getStringAttribute ("File");

    if (file.isEmpty())
        return;

    auto resourceName = layoutDocumentResourceName (file);

    // A layout that includes itself, directly or through others, would nest
    // without end: the inner Include is left out.
    if (enclosingLayouts.contains (resourceName))
        return;

    int size = 0;
    auto* data = resourceLookup (resourceName.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return;

    auto nested = std::make_unique<PluginUI>();
    nested->standaloneApplication = standaloneApplication;
    nested->resourceLookup = resourceLookup;
    nested->enclosingLayouts = enclosingLayouts;
    nested->enclosingLayouts.add (resourceName);
    nested->parseLayout (latin1Text (data, size));

    panel.addAndMakeVisible (*nested);
    nested->setComponentID (nested->layoutName);
    nested->setBounds (p.bounds);

    // The nested layout's own code goes along unchanged.
    nested->onValueChanged = [this] (const juce::String& code, const juce::String& id, double value)
    {
        if (onValueChanged)
            onValueChanged (code, id, value);
    };

    nested->onChangeGesture = [this] (const juce::String& code, const juce::String& id, bool starting)
    {
        if (onChangeGesture)
            onChangeGesture (code, id, starting);
    };

    for (auto& error : nested->layoutErrors)
        appendLayoutError (layoutErrors, p, error);

    includes.add (nested.release());
}

//==============================================================================
// Own types. Each reads all of its type's attributes, checks them with one
// call per concern (attribute texts, size, pictures, range; each fault goes
// to layoutErrors) and builds its own control class with its list, caption,
// shadow and report.

void PluginUI::buildGroup (const LayoutParameter& p, const juce::XmlElement& parameterElement, juce::Component& panel)
{
    auto a = GroupAttributes::read (parameterElement);
    auto* group = groups.add (new TylCustomGroupComponent (p.id, p.label, a.style));
    group->setColour (juce::GroupComponent::textColourId, p.labelColour);
    group->setColour (juce::GroupComponent::outlineColourId, p.labelColour.darker (0.8f));

    if (a.labelPosition.containsIgnoreCase ("center"))
        group->setTextLabelPosition (juce::Justification::horizontallyCentred);

    group->setBounds (p.bounds);
    group->setComponentID (p.id);
    panel.addAndMakeVisible (group);
    checkLayoutSize (layoutErrors, p);
}

void PluginUI::buildImgKnob (const LayoutParameter& layoutParameter, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = ImgKnobAttributes::read (e);
    checkLayoutSize (layoutErrors, layoutParameter);
    auto knobImage = loadFilmStrip (layoutParameter, e, "KnobImage", a.knobImage, a.frames);

    if (! knobImage.isValid())
        return;

    auto range = checkLayoutRange (layoutErrors, layoutParameter, EmptyLayoutRange::heldAtMin);
    auto& p = range.parameter;

    auto* knob = imgKnobs.add (new ImgRotaryKnob (knobImage, a.frames, a.reversed, a.mobileStyle));
    placeControl (panel, *knob, p, Naming::idNameAndTitle);
    setUpLayoutSlider (*knob, p, juce::jmax (minimumFullRangeDragPixels, p.bounds.getWidth(), p.bounds.getHeight()));
    knob->setEnabled (! a.disabled);
    knob->setEndless (a.endless);

    if (! range.movable)
        knob->setInterceptsMouseClicks (false, false);
}

void PluginUI::buildImgButton (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = ImgButtonAttributes::read (e);
    checkLayoutSize (layoutErrors, p);
    auto strip = loadFilmStrip (p, e, "ButtonImage", a.buttonImage, a.frames);

    if (! strip.isValid())
        return;

    auto* button = imgButtons.add (new ImgToggleButton (strip, a.frames, a.latching, a.reversed));
    placeControl (panel, *button, p, Naming::idNameAndTitle);
    button->setTooltip (p.title);

    if (a.autoRepeat)
        button->setRepeatSpeed (repeatInitialDelayMs, repeatDelayMs, repeatMinimumDelayMs);

    if (a.latching)
        setUpLatchingButton (*button, p);
    else
        setUpMomentaryButton (*button, p);

    if (! a.mouse)
        button->setInterceptsMouseClicks (false, false);
}

void PluginUI::buildSquareButton (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = SquareButtonAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "ButtonImageWidth", Kind::wholeNumber },
                                                 { "ButtonImageHeight", Kind::wholeNumber },
                                                 { "ButtonImageOpacity", Kind::number },
                                                 { "Color", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    auto* button = new TylSquareButton2 (p.label, ! a.latching, a.noDragConflict);
    switchButtons.add (button);
    placeControl (panel, *button, p, Naming::idAndTitle);
    button->setColour (juce::TextButton::buttonColourId, a.colour);
    button->setEnabled (! a.disabled);
    button->setRound (a.round);

    if (a.autoRepeat)
        button->setRepeatSpeed (repeatInitialDelayMs, repeatDelayMs, repeatMinimumDelayMs);

    auto icon = loadOptionalImage (p, "ButtonImage", a.buttonImage);

    if (icon.isValid())
        button->setIcon (icon, a.buttonImageOpacity, a.buttonImageWidth, a.buttonImageHeight);

    if (a.textOn.isNotEmpty() || a.textOff.isNotEmpty())
        button->setTexts (a.textOff, a.textOn);

    if (a.latching)
        setUpLatchingButton (*button, p);
    else
        setUpMomentaryButton (*button, p);

    addShadow (*button, p, button->getShape());

    // Without both texts the label is the button's own text.
    if (p.label.isNotEmpty() && a.textOn.isNotEmpty() && a.textOff.isNotEmpty())
        addCaption (panel, *button, p, a.labelPosition);
}

void PluginUI::buildSvgButton (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = SvgButtonAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "Opacity", Kind::number }, { "FadeOutMs", Kind::number },
                                                 { "ColorOn", Kind::colour }, { "ColorOff", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    auto* button = new TylSVGButton (a.latching, a.fadeOutMs);
    switchButtons.add (button);
    placeControl (panel, *button, p, Naming::idAndTitle);
    button->setColours (a.colourOff, a.colourOn);
    button->setTexts (a.textOff, a.textOn);
    button->setEnabled (! a.disabled);

    if (a.autoRepeat)
        button->setRepeatSpeed (repeatInitialDelayMs, repeatDelayMs, repeatMinimumDelayMs);

    if (a.svgFile.isNotEmpty())
    {
        int size = 0;
        auto* data = resourceLookup (layoutResourceName (a.svgFile).toRawUTF8(), size);

        if (data == nullptr || size <= 0)
            appendLayoutError (layoutErrors, p, "SVGFile \"" + a.svgFile + "\" is not a resource of the program");
        else if (! button->setSVG (latin1Text (data, size), (float) a.opacity))
            appendLayoutError (layoutErrors, p, "SVGFile \"" + a.svgFile + "\" is not an SVG drawing");
    }

    if (a.latching)
        setUpLatchingButton (*button, p);
    else
        setUpMomentaryButton (*button, p);

    addShadowAndCaption (panel, *button, p, a.labelPosition, false, button->getShape());
}

void PluginUI::buildSingleImgButton (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = SingleImgButtonAttributes::read (e);
    checkLayoutSize (layoutErrors, p);
    auto image = loadRequiredImage (p, "ButtonImage", a.buttonImage);

    if (! image.isValid())
        return;

    auto* button = singleImgButtons.add (new SingleFrameImgButton (image, a.opacity));
    placeControl (panel, *button, p, Naming::idNameAndTitle);
    button->onClick = momentaryClickReport (*button, p);

    // A picture says less than its title: the mouse resting on it tells.
    button->setTooltip (p.title);

    if (! a.mouse)
        button->setInterceptsMouseClicks (false, false);
}

void PluginUI::buildImgSlider (const LayoutParameter& layoutParameter, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = ImgSliderAttributes::read (e);
    checkLayoutSize (layoutErrors, layoutParameter);
    auto thumb = loadRequiredImage (layoutParameter, "SliderImage", a.sliderImage);

    if (! thumb.isValid())
        return;

    auto range = checkLayoutRange (layoutErrors, layoutParameter, EmptyLayoutRange::heldAtMin);
    auto& p = range.parameter;

    auto* slider = imgSliders.add (new ImgVerticalSlider (a.mobileStyle));
    placeControl (panel, *slider, p, Naming::idNameAndTitle);
    slider->setThumbImage (thumb);

    // The smaller of 128 and the long side: short faders still take a full drag.
    setUpLayoutSlider (*slider, p, juce::jmin (minimumFullRangeDragPixels,
                                               juce::jmax (p.bounds.getWidth(), p.bounds.getHeight())));
    slider->setBackgroundImage (loadOptionalImage (p, "SliderBackground", a.sliderBackground));

    // The fader draws its thumb's shadow itself; no shadower.
    if (p.shadow.isNotEmpty())
    {
        auto shadow = parseLayoutShadow (p.shadow);
        slider->setThumbShadow (juce::DropShadow (shadow.colour, shadow.radius, shadow.offset));
    }

    if (! range.movable)
        slider->setInterceptsMouseClicks (false, false);
}

void PluginUI::buildCustomSlider (const LayoutParameter& layoutParameter, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = CustomSliderAttributes::read (e);
    checkLayoutAttributes (layoutErrors, layoutParameter, e, { { "CornerSize", Kind::number }, { "Color", Kind::colour } });
    checkLayoutSize (layoutErrors, layoutParameter);
    auto p = checkLayoutRange (layoutErrors, layoutParameter, EmptyLayoutRange::widened).parameter;

    // Its size comes from the constructor; the layout only places it.
    auto* slider = new TylCustomSlider (p.bounds.getWidth(), p.bounds.getHeight(), a.mobileStyle);
    sliders.add (slider);
    placeControl (panel, *slider, p, Naming::idNameAndTitle);
    slider->setTopLeftPosition (p.bounds.getPosition());
    setUpLayoutSlider (*slider, p, juce::jmax (minimumFullRangeDragPixels, p.bounds.getWidth(), p.bounds.getHeight()));

    // An absent Color keeps the slider's own grey rather than vanishing.
    if (! a.colour.isTransparent())
        slider->setBaseColour (a.colour);

    slider->setCornerSize (a.cornerSize);
    addShadowAndCaption (panel, *slider, p, a.labelPosition);
}

void PluginUI::buildCustomKnob (const LayoutParameter& layoutParameter, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = CustomKnobAttributes::read (e);
    checkLayoutAttributes (layoutErrors, layoutParameter, e, { { "RadiusReduction", Kind::number },
                                                               { "BackgroundColor", Kind::colour },
                                                               { "OutlineColor", Kind::colour },
                                                               { "NotchColor", Kind::colour } });
    checkLayoutSize (layoutErrors, layoutParameter);
    auto p = checkLayoutRange (layoutErrors, layoutParameter, EmptyLayoutRange::widened).parameter;

    auto* knob = new TylCustomKnob (p.id, (float) a.radiusReduction, a.mobileStyle);
    sliders.add (knob);
    placeControl (panel, *knob, p, Naming::idNameAndTitle);
    setUpLayoutSlider (*knob, p, juce::jmax (minimumFullRangeDragPixels, p.bounds.getWidth(), p.bounds.getHeight()));

    if (a.backgroundColour.isNotEmpty())
        knob->setKnobColour (juce::Slider::backgroundColourId, parseLayoutColour (a.backgroundColour));

    if (a.outlineColour.isNotEmpty())
        knob->setKnobColour (juce::Slider::textBoxOutlineColourId, parseLayoutColour (a.outlineColour));

    if (a.notchColour.isNotEmpty())
        knob->setKnobColour (juce::Slider::thumbColourId, parseLayoutColour (a.notchColour));

    if (a.showTextBox)
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, p.bounds.getWidth(), knobTextBoxHeight);

    if (a.innerLabel.isNotEmpty())
        knob->setInnerLabel (a.innerLabel);

    if (knob->getShape().isEmpty())
        appendLayoutError (layoutErrors, p, "RadiusReduction " + juce::String (a.radiusReduction)
                                             + " leaves no knob to draw at this size");

    addShadowAndCaption (panel, *knob, p, a.labelPosition, true, knob->getShape());
}

void PluginUI::buildCustomComboBox (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = CustomComboBoxAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "AnimationTime", Kind::wholeNumber },
                                                 { "ItemWidth", Kind::wholeNumber },
                                                 { "ItemHeight", Kind::wholeNumber },
                                                 { "BackgroundColor", Kind::colour },
                                                 { "LabelBackgroundColor", Kind::colour },
                                                 { "TextColor", Kind::colour },
                                                 { "OutlineColor", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    for (auto* itemElement : e.getChildWithTagNameIterator ("Item"))
        checkLayoutAttributes (layoutErrors, p, *itemElement, { { "ID", Kind::wholeNumber } });

    if (a.animationTime < 0)
        appendLayoutError (layoutErrors, p, "AnimationTime " + juce::String (a.animationTime) + " is negative; the list opens at once");

    auto* box = customComboBoxes.add (new TylCustomComboBox (a.animationTime, a.drawArrow, a.menuMode, a.noDragConflict));
    placeControl (panel, *box, p, Naming::idNameAndTitle);

    if (a.backgroundColour.isNotEmpty())
        box->setColour (juce::ComboBox::backgroundColourId, parseLayoutColour (a.backgroundColour));

    if (a.labelBackgroundColour.isNotEmpty())
        box->setColour (juce::Label::backgroundColourId, parseLayoutColour (a.labelBackgroundColour));

    if (a.textColour.isNotEmpty())
        box->setColour (juce::ComboBox::textColourId, parseLayoutColour (a.textColour));

    if (a.outlineColour.isNotEmpty())
        box->setColour (juce::ComboBox::outlineColourId, parseLayoutColour (a.outlineColour));

    if (a.itemWidth > 0)
        box->setItemWidth (a.itemWidth);

    if (a.itemHeight > 0)
        box->setItemHeight (a.itemHeight);

    box->setForceOpenBelow (a.forceOpenBelow);

    juce::Font font;

    if (auto typeface = loadTypeface (a.fontFace))
        font = juce::Font (typeface);

    font.setHeight ((float) juce::jmax (8, p.bounds.getHeight() - 4));
    box->setFont (font);

    box->onChange = [this, box, id = p.id] { report (id, box->selectedId); };

    for (auto& item : a.items)
        box->addItem (item.text, item.id);

    box->setSelectedId (truncateToInt (p.defaultValue), false);
    addShadowAndCaption (panel, *box, p, a.labelPosition);
}

void PluginUI::buildPadXY (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = PadXYAttributes::read (e);
    checkLayoutSize (layoutErrors, p);
    auto knobImage = loadRequiredImage (p, "KnobImage", a.knobImage);

    if (! knobImage.isValid())
        return;

    checkLayoutAttributes (layoutErrors, p, e, { { "MarginX", Kind::wholeNumber }, { "MarginY", Kind::wholeNumber } });
    auto background = loadOptionalImage (p, "BackgroundImage", a.backgroundImage);

    auto* pad = padXYs.add (new TylPadXY (background, knobImage, a.marginX, a.marginY));
    placeControl (panel, *pad, p, Naming::idNameAndTitle);

    // One move is two parameter changes, x first.
    pad->onPositionChanged = [this, idX = a.parameterIdX, idY = a.parameterIdY] (float x, float y)
    {
        report (idX, x);
        report (idY, y);
    };

    // From the press to the release, both values move as one change.
    pad->onDragStart = [this, idX = a.parameterIdX, idY = a.parameterIdY]
    {
        reportGesture (idX, true);
        reportGesture (idY, true);
    };

    pad->onDragEnd = [this, idX = a.parameterIdX, idY = a.parameterIdY]
    {
        reportGesture (idX, false);
        reportGesture (idY, false);
    };

    pad->setPosition (0.5f, 0.5f);
}

void PluginUI::buildNeedleVuMeter (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = NeedleVuMeterAttributes::read (e);
    checkLayoutSize (layoutErrors, p);
    auto needleStrip = loadFilmStrip (p, e, "NeedleImage", a.needleImage, a.frames);

    if (! needleStrip.isValid())
        return;

    auto background = loadOptionalImage (p, "BackgroundImage", a.backgroundImage);

    auto* meter = needleMeters.add (new NeedleVuMeter (background, needleStrip, a.frames));
    placeControl (panel, *meter, p, Naming::idNameAndTitle);
}

void PluginUI::buildKeyboard (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = KeyboardAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "StartNote", Kind::wholeNumber }, { "EndNote", Kind::wholeNumber },
                                                 { "Channel", Kind::wholeNumber }, { "VisibleNotes", Kind::wholeNumber },
                                                 { "WhiteColor", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    auto* keyboard = keyboards.add (new MidiKeyboardWithOverlays (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard));
    keyboardState.addListener (this);   // once: a listener list holds each listener once
    placeControl (panel, *keyboard, p, Naming::idOnly);

    auto lowestNote = checkLayoutLimits (layoutErrors, p, "StartNote", a.startNote, lowestMidiNote, highestMidiNote);
    auto highestNote = checkLayoutLimits (layoutErrors, p, "EndNote", a.endNote, lowestMidiNote, highestMidiNote);

    if (highestNote < lowestNote)
    {
        appendLayoutError (layoutErrors, p, "EndNote " + juce::String (highestNote) + " is below StartNote "
                                             + juce::String (lowestNote));
        highestNote = lowestNote;
    }

    keyboard->setAvailableRange (lowestNote, highestNote);
    keyboard->setScrollButtonsVisible (a.scroll);

    // The C labels name notes as the MIDI monitor and the split-note list
    // do: the octave is the note number / 12.
    keyboard->setOctaveForMiddleC (octaveForMiddleC);

    keyboard->setColour (juce::MidiKeyboardComponent::whiteNoteColourId, a.whiteColour);
    keyboard->setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0x00FFFFFF));
    keyboard->setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, a.whiteColour.darker (0.4f));
    keyboard->setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId,
                         a.whiteColour.darker (0.4f).withAlpha (0.75f));

    auto channel = checkLayoutLimits (layoutErrors, p, "Channel", a.channel, lowestMidiChannel, highestMidiChannel);
    keyboard->setMidiChannel (channel);
    keyboard->setMidiChannelsToDisplay (1 << (channel - 1));

    if (a.visibleNotes > 0)
    {
        auto keyWidth = (float) p.bounds.getWidth() / (float) a.visibleNotes;

        if (keyWidth >= 1.0f)
        {
            keyboard->setKeyWidth (keyWidth);
            keyboard->setScrollButtonWidth (juce::jmax (1, (int) (keyWidth / 2.0f)));
        }
    }
    else
    {
        appendLayoutError (layoutErrors, p, "VisibleNotes " + juce::String (a.visibleNotes)
                                             + " is not above 0; keeping the keyboard's own key width");
    }

    keyboard->setBlackNoteLengthProportion (keyboardBlackKeyLength);
    keyboard->setLowestVisibleKey (keyboardLowestVisibleKey);
}

void PluginUI::buildHtmlView (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = HtmlViewAttributes::read (e);

    auto* view = htmlViews.add (new TylHtmlTextEdit());
    placeControl (panel, *view, p, Naming::idOnly);
    view->setBackgroundColour (a.colour);
    view->setShowLinkTargets (! a.mobileStyle);
    view->setMobileStyle (a.mobileStyle);
    view->setScrollEnabled (a.scroll);

    auto pageName = a.src.fromLastOccurrenceOf ("/", false, false);
    int size = 0;
    auto* data = resourceLookup (layoutResourceName (pageName).toRawUTF8(), size);
    auto page = utf8TextUpToZero (data, size);

    if (page.isNotEmpty())
    {
        view->clear (false);
        view->setHtml (page);
        view->getTextEditor().moveCaretToTop (false);
    }
}

void PluginUI::buildWebBrowser (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = WebBrowserAttributes::read (e);

    // The page is always one of ours, made self-contained in the view's own
    // folder; src is never loaded as an address.
    auto options = juce::WebBrowserComponent::Options()
                       .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
                       .withWinWebView2Options (juce::WebBrowserComponent::Options::WinWebView2()
                                                    .withBackgroundColour (juce::Colours::white));
    auto* browser = webBrowsers.add (new TylCustomWebBrowser (options));
    placeControl (panel, *browser, p, Naming::idOnly);

    if (a.src.isNotEmpty())
        browser->showResourcePage (a.src);
}

void PluginUI::buildTableList (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = TableListAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "HeaderHeight", Kind::wholeNumber },
                                                 { "RowHeight", Kind::wholeNumber },
                                                 { "RowDragDelay", Kind::wholeNumber },
                                                 { "BackgroundColor", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    for (auto* columnElement : e.getChildWithTagNameIterator ("Column"))
        checkLayoutAttributes (layoutErrors, p, *columnElement, { { "Width", Kind::wholeNumber } });

    if (a.headerHeight < 0)
        appendLayoutError (layoutErrors, p, "HeaderHeight " + juce::String (a.headerHeight) + " is negative; the header is hidden");

    if (a.rowHeight < 2)
        appendLayoutError (layoutErrors, p, "RowHeight " + juce::String (a.rowHeight) + " leaves rows 1 pixel high");

    auto* list = tableLists.add (new TylTableList());
    placeControl (panel, *list, p, Naming::idAndTitle);

    list->setHeaderHeight (a.headerHeight);
    list->setRowHeight (a.rowHeight);
    list->setSelectionMode (a.selectionMode);
    list->setMobileStyle (a.mobileStyle);
    list->setBackgroundColour (a.backgroundColour);
    list->setReadOnly (a.readOnly);
    list->setRowDragDelay (a.rowDragDelay);

    int columnNumber = 1;

    for (auto& column : a.columns)
    {
        if (column.width < 1)
            appendLayoutError (layoutErrors, p, "column " + juce::String (columnNumber) + " has width "
                                                 + juce::String (column.width) + "; drawn 1 pixel wide");

        list->addColumn (column.title, column.width, column.sortable, column.toolTip, column.readOnly);
        ++columnNumber;
    }
}

void PluginUI::buildSlideSelector (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = SlideSelectorAttributes::read (e);
    checkLayoutSize (layoutErrors, p);

    // Built even without its picture (an empty strip).
    auto strip = loadOptionalImage (p, "SlideImage", a.slideImage);
    checkFilmStrip (p, e, "SlideImage", strip, a.frames, true);

    // Max may lie below Min: the pages then count down.
    if (! std::isfinite (p.minimum) || ! std::isfinite (p.maximum) || p.maximum == p.minimum)
        appendLayoutError (layoutErrors, p, "Min " + juce::String (p.minimum) + " and Max " + juce::String (p.maximum)
                                             + " give no range; every page reports Min and values show page 0");

    auto* selector = slideSelectors.add (new TylImageSlideSelector (strip, a.frames));
    selector->setRange (p.minimum, p.maximum);
    placeControl (panel, *selector, p, Naming::idNameAndTitle);

    selector->onPageChanged = [this, id = p.id, minimum = p.minimum, maximum = p.maximum, frames = a.frames] (int page)
    {
        // A strip of fewer than two pages has only the first value.
        auto value = frames >= 2 ? minimum + (maximum - minimum) * page / (frames - 1) : minimum;
        report (id, std::isfinite (value) ? value : 0.0);
    };

    if (! a.mouse)
        selector->setInterceptsMouseClicks (false, false);

    if (a.showArrows)
        selector->setArrowColour (a.arrowColour.isNotEmpty() ? parseLayoutColour (a.arrowColour)
                                                             : juce::Colour (0xFFFFFFFF));

    addShadowAndCaption (panel, *selector, p, "Top");
}

void PluginUI::buildTextField (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = TextFieldAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "LabelWidth", Kind::wholeNumber } });
    checkLayoutSize (layoutErrors, p);

    if (a.labelWidth < 0)
        appendLayoutError (layoutErrors, p, "LabelWidth " + juce::String (a.labelWidth) + " is negative; no caption is shown");

    // Its size comes from the caption and field widths; the layout places it.
    auto* field = textFields.add (new TextFieldWithLabel (p.id, p.label, {}, a.labelWidth, p.bounds.getWidth(),
                                                          p.bounds.getHeight()));

    field->setComponentID (p.id);
    field->setTitle (p.title);
    field->setTopLeftPosition (p.bounds.getPosition());
    panel.addAndMakeVisible (field);
}

void PluginUI::buildVuMeter (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = VuMeterAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "Green", Kind::wholeNumber }, { "Yellow", Kind::wholeNumber },
                                                 { "Red", Kind::wholeNumber }, { "dbMin", Kind::wholeNumber },
                                                 { "dbMax", Kind::wholeNumber }, { "HoldTime", Kind::wholeNumber },
                                                 { "Color", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    auto* meter = vuMeters.add (new TylVuMeter2 (meterRefreshesPerSecond));
    placeControl (panel, *meter, p, Naming::idNameAndTitle);
    meter->setBackgroundColour (a.colour);

    auto green = juce::jmax (0, a.green), yellow = juce::jmax (0, a.yellow), red = juce::jmax (0, a.red);

    if (green != a.green || yellow != a.yellow || red != a.red)
        appendLayoutError (layoutErrors, p, "segment counts below 0 count as 0");

    if (green + yellow + red == 0)
        appendLayoutError (layoutErrors, p, "Green, Yellow and Red give no segments; the meter shows nothing");

    meter->setSegments (green, yellow, red);
    meter->setLinearScale (a.linearScale);
    meter->setReversed (a.reversed);
    meter->setHoldPeak (a.holdPeak);
    meter->setHoldTime (a.holdTime);

    // A dB scale needs dbMax above dbMin; without it the meter keeps its own.
    if (a.linearScale || a.dbMax > a.dbMin)
        meter->setRange ((float) a.dbMin, (float) a.dbMax);
    else
        appendLayoutError (layoutErrors, p, "dbMax " + juce::String (a.dbMax) + " is not above dbMin " + juce::String (a.dbMin)
                                             + "; using -60..0 dB");

    meter->setRoundedStyle (a.roundedStyle);
}

void PluginUI::buildVuMeter3 (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = VuMeter3Attributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "Orientation", Kind::wholeNumber }, { "HoldTime", Kind::wholeNumber },
                                                 { "dbMin", Kind::number }, { "dbMax", Kind::number },
                                                 { "RedLevel", Kind::number }, { "YellowLevel", Kind::number },
                                                 { "ColorRed", Kind::colour }, { "ColorYellow", Kind::colour },
                                                 { "ColorGreen", Kind::colour }, { "ColorBackground", Kind::colour } });
    checkLayoutSize (layoutErrors, p);
    checkLayoutLimits (layoutErrors, p, "Orientation", a.orientation, 0, 3);

    if (! a.linearScale && ! (a.dbMax > a.dbMin))
        appendLayoutError (layoutErrors, p, "dbMax " + juce::String (a.dbMax) + " is not above dbMin " + juce::String (a.dbMin)
                                             + "; the meter stays dark");

    // The bar's picture is made when the meter gets its bounds: everything
    // it is drawn from is set first.
    auto* meter = vuMeters3.add (new TylVuMeter3 (meterRefreshesPerSecond));
    meter->setComponentID (p.id);
    meter->setName (p.label);
    meter->setTitle (p.title);
    meter->setOrientation (a.orientation);
    meter->setLinearScale (a.linearScale);
    meter->setRange (a.dbMin, a.dbMax);
    meter->setRedLevel (a.redLevel);
    meter->setYellowLevel (a.yellowLevel);
    meter->setHoldPeak (a.holdPeak);
    meter->setHoldTime (a.holdTime);
    meter->setColours (a.colourRed, a.colourYellow, a.colourGreen, a.colourBackground);
    meter->setDrawGradients (a.drawGradients);
    meter->setDrawOutline (a.drawOutline);
    placeControl (panel, *meter, p, Naming::idNameAndTitle);
    addShadowAndCaption (panel, *meter, p, a.labelPosition);
}

void PluginUI::buildImgAnimation (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = ImgAnimationAttributes::read (e);
    checkLayoutSize (layoutErrors, p);
    auto strip = loadFilmStrip (p, e, "AnimationImage", a.animationImage, a.frames);

    if (! strip.isValid())
        return;

    auto* animation = animations.add (new ImgAnimation (strip, a.frames));
    placeControl (panel, *animation, p, Naming::idNameAndTitle);
}

void PluginUI::buildSlideMenu (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = SlideMenuAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "ItemHeight", Kind::wholeNumber }, { "ItemSpacing", Kind::wholeNumber },
                                                 { "AnimationTime", Kind::wholeNumber }, { "Color", Kind::colour } });

    auto itemHeight = a.itemHeight;

    if (itemHeight <= 0)
    {
        appendLayoutError (layoutErrors, p, "ItemHeight " + juce::String (itemHeight) + " is not above 0; using 30");
        itemHeight = 30;
    }

    checkLayoutLimits (layoutErrors, p, "ItemSpacing", a.itemSpacing, 0, largestMenuSpacingPercent);

    if (a.animationTime < 0)
        appendLayoutError (layoutErrors, p, "AnimationTime " + juce::String (a.animationTime) + " is below 0; using 0");

    auto panelSize = juce::Point<int> (p.bounds.getWidth(), p.bounds.getHeight());

    if (! checkLayoutSize (layoutErrors, p))
        panelSize = { 200, getHeight() };

    // Covers the whole UI and stays hidden until the owner opens it.
    auto* menu = slideMenus.add (new TylSlideMenu (panel.getWidth(), panel.getHeight(), p.label, a.useBlur));
    menu->setComponentID (p.id);
    menu->setName (p.label);
    menu->setTitle (p.title);
    menu->setBounds (0, 0, getWidth(), getHeight());
    panel.addChildComponent (menu);

    // An absent Color keeps the menu's own dark grey rather than a see-through panel.
    if (! a.colour.isTransparent())
        menu->setMenuColour (a.colour);

    menu->setItemMetrics (itemHeight, a.itemSpacing);
    menu->setAnimationTime (a.animationTime);
    menu->setPanelSize (panelSize.x, panelSize.y);

    for (auto& item : a.items)
        menu->addItem (item.text, item.id, item.shortcut);
}

void PluginUI::buildRockerSwitch (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = RockerSwitchAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "Version", Kind::wholeNumber },
                                                 { "BackgroundColor", Kind::colour }, { "SwitchColor", Kind::colour },
                                                 { "TextColor", Kind::colour }, { "OnColor", Kind::colour },
                                                 { "OutlineColor", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    auto* rocker = new TylRockerSwitch (p.label);
    switchButtons.add (rocker);
    placeControl (panel, *rocker, p, Naming::idNameAndTitle);
    setUpLatchingButton (*rocker, p);
    rocker->setLabels (a.offLabel, a.onLabel);
    rocker->setColours (a.backgroundColour, a.switchColour, a.textColour, a.onColour, a.outlineColour);
    rocker->setVersion (a.version);
    rocker->setStyle (a.style);
    rocker->setFullSize (a.fullSize);
    addShadowAndCaption (panel, *rocker, p, a.labelPosition, false, rocker->getShape());
}

void PluginUI::buildLed (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = LedAttributes::read (e);
    checkLayoutAttributes (layoutErrors, p, e, { { "Color", Kind::colour } });
    checkLayoutSize (layoutErrors, p);

    auto* led = leds.add (new TylRealisticLED());
    placeControl (panel, *led, p, Naming::idNameAndTitle);

    // An absent Color keeps the lamp's own red rather than an invisible one.
    if (! a.colour.isTransparent())
        led->setLampColour (a.colour);
}

void PluginUI::buildRollerBox (const LayoutParameter& p, const juce::XmlElement& e, juce::Component& panel)
{
    auto a = RollerBoxAttributes::read (e);
    checkLayoutSize (layoutErrors, p);
    auto* roller = rollerBoxes.add (new TylRollerBox());
    placeControl (panel, *roller, p, Naming::idNameAndTitle);
    roller->setBackgroundColour (a.backgroundColour);
    roller->setTextColour (a.textColour);
    roller->onItemChosen = [this, id = p.id] (int value) { report (id, value); };

    for (auto& item : a.items)
        roller->addItem (item.text, item.value, item.id);

    roller->selectByValue (truncateToInt (p.defaultValue));
    addShadowAndCaption (panel, *roller, p, a.labelPosition);
}
