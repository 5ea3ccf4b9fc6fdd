#include "ui/PluginUI.h"

#include "parameters/NamedResources.h"
#include "ui/LayoutChecks.h"
#include "ui/LayoutExpression.h"
#include "ui/LayoutSyntax.h"
#include "ui/SharedResourceImages.h"

// The UI's lifetime, the layout's document, panels and parameters, the
// resources they name, and the controls' events. Building each type of
// control is in PluginUIControls.cpp, finding controls and writing values
// back in PluginUILookups.cpp.

std::function<std::unique_ptr<juce::Component>()> PluginUI::createAudioMidiSettingsComponent;

namespace
{
constexpr int helpBubbleFadeOutMs = 150;
constexpr int helpBubbleShowMs = 5000;
constexpr float helpBubbleFontHeight = 16.0f;
constexpr int settingsComponentHeight = 690;
constexpr int settingsMargin = 10;

juce::MidiMessage keyboardNoteMessage (int status, int midiChannel, int midiNoteNumber, float velocity)
{
    auto channelBits = juce::jlimit (0, 15, midiChannel - 1);
    auto velocityByte = juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    return juce::MidiMessage (status | channelBits, midiNoteNumber & 0x7f, velocityByte);
}
}

//==============================================================================
PluginUI::TylTabbedComponent::TylTabbedComponent()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
}

void PluginUI::TylTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    if (onCurrentTabChanged)
        onCurrentTabChanged (newCurrentTabIndex);
}

PluginUI::ClickableLabel::ClickableLabel (const juce::String& labelName, const juce::String& labelText)
    : juce::Label (labelName, labelText)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PluginUI::ClickableLabel::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==============================================================================
PluginUI::PluginUI()
    : standaloneApplication (juce::JUCEApplicationBase::isStandaloneApp()),
      resourceLookup ([] (const char* lookupName, int& sizeInBytes) { return getNamedResource (lookupName, sizeInBytes); })
{
    tabs = std::make_unique<TylTabbedComponent>();
    addAndMakeVisible (*tabs);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    tabs->onCurrentTabChanged = [this] (int tabIndex)
    {
        if (onTabChanged)
            onTabChanged (tabIndex);
    };

    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFFA0A0A8));
    lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF000000));
    lookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFA101010));
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFA101010));
    lookAndFeel.setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xFF2D0F02));
    lookAndFeel.setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFFE2DD20));
    lookAndFeel.setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF101010));
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);
}

PluginUI::~PluginUI()
{
    keyboardState.removeListener (this);

    setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);

    for (auto* slider : sliders)
        slider->setLookAndFeel (nullptr);

    for (auto* box : comboBoxes)
        box->setLookAndFeel (nullptr);

    // The members go in the reverse of their declaration: the help bubble, the
    // tooltip window, the settings viewport and component, then the control
    // lists from the last to the first (each list deleting its last control
    // first, which takes it off its panel), the panels, and only then the
    // keyboard state, the look-and-feel and the tab component.
}

//==============================================================================
juce::String PluginUI::platformText() const
{
    return standaloneApplication ? standalonePlatformText : pluginPlatformText;
}

void PluginUI::parseLayout (const juce::String& layoutText)
{
    auto document = juce::parseXML (layoutText);

    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("Product"))
        return;

    layoutCode = document->getStringAttribute ("Code");
    layoutName = document->getStringAttribute ("Name");
    layoutWidth = document->getIntAttribute ("Width", 640);
    layoutHeight = document->getIntAttribute ("Height", 480);

    auto tabHeight = document->getIntAttribute ("TabHeight", -1);

    if (tabHeight >= 0)
        setTabBarDepth (tabHeight);

    tabs->setIndent (document->getIntAttribute ("Indent", 0));
    setSize (layoutWidth, layoutHeight);

    auto* mainWindow = findLayoutChild (*document, "MainWindow");

    if (mainWindow == nullptr)
        return;

    int panelsAdded = 0;

    for (auto* child : mainWindow->getChildIterator())
        if (child->getTagName() == "Panel" && parsePanel (*child))
            ++panelsAdded;

    if (panelsAdded == 1)
        setTabBarDepth (0);
}

bool PluginUI::parsePanel (const juce::XmlElement& panelElement)
{
    auto specialFunction = panelElement.getStringAttribute ("SpecialFunction");
    auto isSettingsPanel = specialFunction == "AudioMidiSettings";

    if (isSettingsPanel && ! standaloneApplication)
        return false;

    auto id = panelElement.getStringAttribute ("ID");
    auto name = panelElement.getStringAttribute ("Name");
    auto colour = readLayoutColour (panelElement, "Color", "0xFF202020");
    auto background = panelElement.getStringAttribute ("Background", "0xFF000000");

    auto* panel = panels.add (new juce::Component (id));
    panel->setDescription ("Panel: " + name);
    tabs->addTab (name, colour, panel, false);

    if (background.isNotEmpty())
    {
        auto image = loadImage (background);

        if (image.isValid())
        {
            auto* backgroundImage = backgroundImages.add (new juce::ImageComponent());
            backgroundImage->setImage (image);
            backgroundImage->setBounds (0, 0, image.getWidth(), image.getHeight());
            panel->addAndMakeVisible (backgroundImage, 0);
        }
    }

    if (isSettingsPanel)
    {
        if (settingsComponent != nullptr)
            return true;

        buildAudioMidiSettings (panelElement, *panel, colour);
    }

    for (auto* child : panelElement.getChildIterator())
        if (child->getTagName() == "Parameter")
            parseParameter (*child, *panel);

    return true;
}

void PluginUI::buildAudioMidiSettings (const juce::XmlElement& panelElement, juce::Component& panel, juce::Colour panelColour)
{
    if (! createAudioMidiSettingsComponent)
        return;

    settingsComponent = createAudioMidiSettingsComponent();

    if (settingsComponent == nullptr)
        return;

    settingsComponent->setSize (getWidth() - 2 * settingsMargin, settingsComponentHeight);
    settingsViewport.setViewedComponent (settingsComponent.get(), false);
    settingsViewport.setScrollBarsShown (false, false);
    settingsViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    settingsViewport.setBounds (settingsMargin, settingsMargin,
                                getWidth() - 2 * settingsMargin, getHeight() - 2 * settingsMargin);
    panel.addAndMakeVisible (settingsViewport);

    // Set once the component sits in this UI, so a component without a
    // look-and-feel of its own colours this UI's and not the application's.
    auto& settingsLookAndFeel = settingsComponent->getLookAndFeel();
    settingsLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, panelColour);

    auto contentColourText = panelElement.getStringAttribute ("ContentColor");

    if (contentColourText.isNotEmpty())
    {
        auto contentColour = parseLayoutColour (contentColourText);
        settingsLookAndFeel.setColour (juce::ComboBox::backgroundColourId, contentColour);
        settingsLookAndFeel.setColour (juce::ListBox::backgroundColourId, contentColour);
        settingsLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, contentColour);
        settingsLookAndFeel.setColour (juce::TextButton::buttonColourId, contentColour);
    }

    if (panelElement.getBoolAttribute ("WithCloseButton", false))
    {
        auto* closeButton = textButtons.add (new juce::TextButton ("CLOSE"));
        closeButton->setComponentID ("btn_CloseAudioMidiSettingsPanel");
        closeButton->setBounds (10, 10, 80, 30);
        closeButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        closeButton->addListener (this);
        panel.addAndMakeVisible (closeButton);
    }
}

void PluginUI::parseParameter (const juce::XmlElement& element, juce::Component& panel)
{
    if (auto* restriction = findLayoutChild (element, "Restriction"))
        if (! isShownOnPlatform (*restriction, platformText()))
            return;

    LayoutParameter p;
    p.id = element.getStringAttribute ("ID");
    p.label = element.getStringAttribute ("Label");
    p.labelColour = readLayoutColour (element, "LabelColor", "0xFFFFFFFF");
    p.labelSize = element.getDoubleAttribute ("LabelSize", 15.0);
    p.type = element.getStringAttribute ("Type");
    p.title = element.getStringAttribute ("Title");
    p.helpText = element.getStringAttribute ("HelpText");

    if (p.title.isEmpty())
        p.title = p.label;

    if (p.helpText.isNotEmpty())
        p.title = p.helpText;

    // All four from the previous control's place, then stored at once, before
    // the type is known: a control that is not created still moves "last".
    auto x = evaluateLayoutPosition (element.getStringAttribute ("PosX", "5"),
                                     { lastX, getX() + getWidth(), getY() + getHeight(), getWidth() / 2 });
    auto y = evaluateLayoutPosition (element.getStringAttribute ("PosY", "5"),
                                     { lastY, getX() + getWidth(), getY() + getHeight(), getHeight() / 2 });
    auto width = evaluateLayoutSize (element.getStringAttribute ("Width", "64"),
                                     { lastWidth, getWidth(), getHeight(), getWidth() });
    auto height = evaluateLayoutSize (element.getStringAttribute ("Height", "32"),
                                      { lastHeight, getWidth(), getHeight(), getHeight() });
    lastX = x;
    lastY = y;
    lastWidth = width;
    lastHeight = height;
    p.bounds = { x, y, width, height };

    if (p.type == "Group")
    {
        buildGroup (p, element, panel);
        return;
    }

    p.minimum = element.getDoubleAttribute ("Min", 0.0);
    p.maximum = element.getDoubleAttribute ("Max", 1.0);
    p.step = element.getDoubleAttribute ("Step", 0.0);
    p.defaultValue = element.getDoubleAttribute ("Default", 0.0);
    p.shadow = element.getStringAttribute ("Shadow");
    p.textContent = element.getAllSubText().trim().removeCharacters ("\t");

    if (p.type == "ToggleButton")
    {
        buildToggleButton (p, panel);
        return;
    }

    // Every other type needs its child element; a type this UI does not know
    // creates nothing and is reported, and the rest of the layout is still built.
    auto builder = findControlBuilder (p.type);

    if (builder == nullptr)
    {
        appendLayoutError (layoutErrors, p, "there is no control of this type; nothing is built");
        return;
    }

    if (auto* typeElement = findLayoutChild (element, p.type))
        (this->*builder) (p, *typeElement, panel);
}

PluginUI::ControlBuilder PluginUI::findControlBuilder (const juce::String& type)
{
    static const std::pair<const char*, ControlBuilder> builders[] =
    {
        { "Slider",           &PluginUI::buildSlider },
        { "ComboBox",         &PluginUI::buildComboBox },
        { "RadioButton",      &PluginUI::buildRadioButton },
        { "TextButton",       &PluginUI::buildTextButton },
        { "Label",            &PluginUI::buildLabel },
        { "TextEditor",       &PluginUI::buildTextEditor },
        { "Include",          &PluginUI::buildInclude },
        { "ImgKnob",          &PluginUI::buildImgKnob },
        { "ImgButton",        &PluginUI::buildImgButton },
        { "SquareButton",     &PluginUI::buildSquareButton },
        { "SVGButton",        &PluginUI::buildSvgButton },
        { "SingleImgButton",  &PluginUI::buildSingleImgButton },
        { "ImgSlider",        &PluginUI::buildImgSlider },
        { "CustomSlider",     &PluginUI::buildCustomSlider },
        { "CustomKnob",       &PluginUI::buildCustomKnob },
        { "CustomComboBox",   &PluginUI::buildCustomComboBox },
        { "PadXY",            &PluginUI::buildPadXY },
        { "NeedleVuMeter",    &PluginUI::buildNeedleVuMeter },
        { "Keyboard",         &PluginUI::buildKeyboard },
        { "HtmlView",         &PluginUI::buildHtmlView },
        { "CustomWebBrowser", &PluginUI::buildWebBrowser },
        { "TableList",        &PluginUI::buildTableList },
        { "ImgSlideSelector", &PluginUI::buildSlideSelector },
        { "TextField",        &PluginUI::buildTextField },
        { "vuMeter",          &PluginUI::buildVuMeter },
        { "vuMeter3",         &PluginUI::buildVuMeter3 },
        { "ImgAnimation",     &PluginUI::buildImgAnimation },
        { "SlideMenu",        &PluginUI::buildSlideMenu },
        { "RockerSwitch",     &PluginUI::buildRockerSwitch },
        { "LED",              &PluginUI::buildLed },
        { "RollerBox",        &PluginUI::buildRollerBox },
    };

    for (auto& [name, builder] : builders)
        if (type == name)
            return builder;

    return nullptr;
}

//==============================================================================
// Resources named by the layout

juce::Image PluginUI::loadImage (const juce::String& fileName) const
{
    int size = 0;
    auto* data = resourceLookup (layoutResourceName (fileName).toRawUTF8(), size);

    // Decoded once per process and shared by every editor of every instance.
    return SharedResourceImages::get (data, size);
}

juce::Typeface::Ptr PluginUI::loadTypeface (const juce::String& fileName) const
{
    if (fileName.isEmpty())
        return nullptr;

    int size = 0;
    auto* data = resourceLookup (layoutResourceName (fileName).toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

//==============================================================================
// Events

void PluginUI::report (const juce::String& id, double value)
{
    if (onValueChanged)
        onValueChanged (layoutCode, id, value);
}

void PluginUI::reportGesture (const juce::String& id, bool starting)
{
    if (onChangeGesture)
        onChangeGesture (layoutCode, id, starting);
}

void PluginUI::paint (juce::Graphics&)
{
}

void PluginUI::resized()
{
    if (isVisible())
        tabs->setBounds (getLocalBounds());
}

void PluginUI::sliderValueChanged (juce::Slider* slider)
{
    report (slider->getComponentID(), slider->getValue());
}

// The framework brackets a press-drag-release, a double click back to the
// default and a wheel step with these.
void PluginUI::sliderDragStarted (juce::Slider* slider)
{
    reportGesture (slider->getComponentID(), true);
}

void PluginUI::sliderDragEnded (juce::Slider* slider)
{
    reportGesture (slider->getComponentID(), false);
}

void PluginUI::buttonClicked (juce::Button* button)
{
    report (button->getComponentID(), button->getToggleState() ? 1.0 : 0.0);
}

void PluginUI::comboBoxChanged (juce::ComboBox* box)
{
    report (box->getComponentID(), box->getSelectedId());
}

void PluginUI::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (onKeyboardMidi && ! suppressKeyboardMidi)
        onKeyboardMidi (keyboardNoteMessage (0x90, midiChannel, midiNoteNumber, velocity));
}

void PluginUI::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    if (onKeyboardMidi && ! suppressKeyboardMidi)
        onKeyboardMidi (keyboardNoteMessage (0x80, midiChannel, midiNoteNumber, velocity));
}

//==============================================================================
void showHelpBubble (juce::Component& target, const juce::String& text,
                     std::unique_ptr<juce::BubbleMessageComponent>& holder)
{
    holder = std::make_unique<juce::BubbleMessageComponent> (helpBubbleFadeOutMs);
    auto& bubble = *holder;

    bubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xE6E7E7E7));
    bubble.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::black);
    bubble.setTitle (text);
    bubble.setAlwaysOnTop (true);
    bubble.addToDesktop (0);

    juce::AttributedString message;
    message.append (text, juce::Font (helpBubbleFontHeight), juce::Colours::black);
    message.setJustification (juce::Justification::centred);

    // The bubble lays the text out with balanced lines at most 256 pixels wide.
    bubble.showAt (&target, message, helpBubbleShowMs, true, false);
}
