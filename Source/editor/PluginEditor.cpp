#include "editor/PluginEditor.h"

#include "editor/HelpPages.h"

#include "parameters/NamedResources.h"
#include "parameters/ParameterTable.h"
#include "ui/LayoutSyntax.h"
#include "ui/controls/TylLongPressSlider.h"

#include <cmath>
#include <functional>
#include <iterator>

PluginUI::ResourceLookup PluginProjectAudioProcessorEditor::layoutResources;

namespace
{
constexpr const char* mainLayoutFileName = "MRVII.xml";
constexpr const char* versionText = "2.3.1";

constexpr float dialogScale = 1.25f;
const juce::Colour dialogBackground { (juce::uint8) 26, (juce::uint8) 16, (juce::uint8) 16, (juce::uint8) 250 };

constexpr int valueBubbleFadeOutMs = 150;
const juce::Colour valueBubbleBackground { 0xFF000000 };
const juce::Colour valueBubbleOutline { 0xFFFFFFFF };


constexpr float windowScales[] = { 0.70f, 0.85f, 1.00f, 1.15f, 1.30f };
constexpr const char* defaultWindowSize = "3";
}

//==============================================================================
PluginProjectAudioProcessorEditor::PluginProjectAudioProcessorEditor (PluginProjectAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (&processorToEdit),
      processorServices (processorToEdit),
      vblankAttachment (this, [this] { refreshMeters(); }),
      hostGestures (processorToEdit.getParameters())
{
    // Reads the start folders.
    files = std::make_unique<FileChooserCommands> (processorServices, *this);

    // The processor adds the editor to its own broadcaster when it makes it.
    addActionListener (this);
    processorServices.getMidiMap().addActionListener (this);
    processorServices.getChordDetector().addActionListener (this);

    addKeyListener (this);

    setSize (baseWidth, baseHeight);
    setWindowSizeIndex (processorServices.getGlobalSetting ("WindowSize", defaultWindowSize).getIntValue());

    buildUserInterface();
    startUpdateCheck();
}

PluginProjectAudioProcessorEditor::~PluginProjectAudioProcessorEditor()
{
    // A drag cut short by the window closing still ends at the host, or its
    // touch automation would stay latched on the parameter.
    hostGestures.endAll();

    // Fades end here, with the pictures they were fading: the editor's own,
    // and those its popups run on the desktop's animator.
    fadeAnimator.cancelAllAnimations (false);

    for (auto* popup : { static_cast<juce::Component*> (entryPopup.get()), static_cast<juce::Component*> (dialog.get()) })
        if (popup != nullptr)
            juce::Desktop::getInstance().getAnimator().cancelAnimation (popup, false);

    // Nothing posted from here on reaches this editor. The processor's own
    // messages go through its forwarder, which drops them once the editor's
    // component is gone.
    removeActionListener (this);
    processorServices.getMidiMap().removeActionListener (this);
    processorServices.getChordDetector().removeActionListener (this);
    processor->audioPlayer->removeActionListener (this);
    removeKeyListener (this);

    // A learn still waiting ends with its dialog and its page.
    midiMapPage.reset();

    files->storeFolders();

    editOrganPage.reset();
    editEffectsPage.reset();
    mainPageControls.reset();

    // Their requests are cancelled and their results dropped.
    updateCheckDelay.cancel();
    updateCheck.reset();
    cloudManager.reset();

    programPage.reset();
    files.reset();
    helpPage.reset();
    sessionRecorderPage.reset();
    audioPlayerPage.reset();
    settingsPage.reset();
    scriptsPage.reset();
    welcomeWindow.reset();
    networkWindow.reset();
    keyboardWindow.reset();
    valueBubble.reset();
    aboutScreen.reset();
    dialog.reset();
    entryPopup.reset();
    pageContext.reset();

    // The views of the processor's models go before the pages they sit on.
    processorViews.reset();

    // The processor's components leave their pages with the pages; they stay
    // the processor's and are placed again by the next editor.
    pluginUI.reset();
}

//==============================================================================
void PluginProjectAudioProcessorEditor::buildUserInterface()
{
    pluginUI = std::make_unique<PluginUI>();

    if (layoutResources)
        pluginUI->resourceLookup = layoutResources;

    addAndMakeVisible (*pluginUI);
    pluginUI->setTabBarDepth (0);

    {
        int size = 0;
        auto* data = pluginUI->resourceLookup (layoutDocumentResourceName (mainLayoutFileName).toRawUTF8(), size);
        pluginUI->parseLayout (latin1Text (data, size));
    }

    // A missing layout leaves an empty (black) root of the base size.
    if (pluginUI->getWidth() <= 0 || pluginUI->getHeight() <= 0)
        pluginUI->setSize (baseWidth, baseHeight);

    pluginUI->addMouseListener (this, true);

    dialog = std::make_unique<TylDialogWindow>();
    dialog->setTransform (juce::AffineTransform::scale (dialogScale));
    dialog->setColour (juce::AlertWindow::backgroundColourId, dialogBackground);
    pluginUI->addChildComponent (*dialog);
    files->dialog = dialog.get();

    pageContext = std::make_unique<PageContext> (*pluginUI, processorServices, *dialog, entryPopup, *files, hostGestures,
                                                 fadeAnimator, *this, *this);
    pageContext->showHelpPage = [this] (const juce::String& pageName) { showHelpPage (pageName); };

    attachValueEntryAndMidiLearn();

    // The framework's bubble ignores clicks; this one opens the value entry
    // of the slider it shows.
    valueBubble = std::make_unique<juce::BubbleMessageComponent> (valueBubbleFadeOutMs);
    valueBubble->setColour (juce::BubbleComponent::backgroundColourId, valueBubbleBackground);
    valueBubble->setColour (juce::BubbleComponent::outlineColourId, valueBubbleOutline);
    valueBubble->setAllowedPlacement (juce::BubbleComponent::above);
    valueBubble->setInterceptsMouseClicks (true, true);
    valueBubble->addMouseListener (this, false);
    pluginUI->addChildComponent (*valueBubble);

    mainPageControls = std::make_unique<MainPage> (*pageContext);

    // The main page's program selector and the program menu.
    programPage = std::make_unique<ProgramPage> (*pageContext);
    midiMapPage = std::make_unique<MidiMapPage> (*pageContext);

    if (auto* versionLabel = pluginUI->findLabelById ("lbl_VersionInfo"))
        versionLabel->setText (juce::String ("v.") + versionText, juce::dontSendNotification);

    helpPage = std::make_unique<HelpPage> (*pageContext);

    audioPlayerPage = std::make_unique<AudioPlayerPage> (*pageContext);
    processor->audioPlayer->addActionListener (this);

    sessionRecorderPage = std::make_unique<SessionRecorderPage> (*pageContext);
    settingsPage = std::make_unique<SettingsPage> (*pageContext);
    scriptsPage = std::make_unique<ScriptsPage> (*pageContext);

    processorViews = std::make_unique<ProcessorViews> (*processor, *pluginUI);

    pluginUI->onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
    {
        handleControlClick (id, value);
    };

    // Drags of the parameters' knobs, faders and pads; commands' ids are no
    // parameter and open nothing.
    pluginUI->onChangeGesture = [this] (const juce::String&, const juce::String& id, bool starting)
    {
        const int index = findParameterIndex (id);

        if (starting)
            hostGestures.begin (index);
        else
            hostGestures.end (index);
    };

    editOrganPage = std::make_unique<EditOrganPage> (*pageContext);
    editEffectsPage = std::make_unique<EditEffectsPage> (*pageContext);

    programPage->refreshProgramList();
    bindSettingsControls();
    midiMapPage->refreshMidiMapTable();
    mainPageControls->refreshDrawbarPresetIcons();
    setupValueEntries();
    editEffectsPage->fillSubPresetCombos();

    actionListenerCallback ("UpdateUI");
    sendActionMessage ("ShowNotifications");
    sendActionMessage ("UpdateAudioPlayer");

    showKeyboardWindow (processorServices.isKeyboardWindowOpen());

    if (processorServices.getGlobalSetting ("HideWelcome", "0") == "0")
        showWelcomeWindow();

    resized();
}

//==============================================================================
void PluginProjectAudioProcessorEditor::setWindowSizeIndex (int index)
{
    if (index < 1 || index > (int) std::size (windowScales))
        return;

    const float scale = windowScales[index - 1];
    setSize ((int) ((float) baseWidth * scale), (int) ((float) baseHeight * scale));
}

void PluginProjectAudioProcessorEditor::resized()
{
    if (pluginUI == nullptr)
        return;

    const float scale = juce::jmin ((float) getHeight() / (float) baseHeight, (float) getWidth() / (float) baseWidth);
    pluginUI->setBounds (0, 0, baseWidth, baseHeight);
    pluginUI->setTransform (juce::AffineTransform::scale (scale));

    // The map table's cell entry covers the window at every size.
    if (midiMapPage != nullptr)
        midiMapPage->layOutCellEntry();
}

void PluginProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
}

void PluginProjectAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    auto* pressed = event.eventComponent;

    if (pressed == nullptr)
        return;

    if (pressed == valueBubble.get())
    {
        const auto sliderId = pressed->getComponentID().substring (juce::String ("BubbleFor=").length());

        // Only the own knobs and faders take typed values.
        if (auto* slider = dynamic_cast<TylLongPressSlider*> (pluginUI != nullptr ? pluginUI->findSliderById (sliderId) : nullptr))
            showValueEntry (*slider);

        return;
    }

    lastClickedBounds = pressed->isTransformed() ? pressed->getBounds().transformedBy (pressed->getTransform())
                                                 : pressed->getBounds();

    if (auto* slider = dynamic_cast<juce::Slider*> (pressed))
        showValueBubble (slider->getComponentID(), slider->getValue());

    if (networkWindow != nullptr && networkWindow->isVisible() && findParameterIndex (pressed->getComponentID()) >= 0)
        networkWindow->setVisible (false);
}

bool PluginProjectAudioProcessorEditor::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return true;
}

void PluginProjectAudioProcessorEditor::timerCallback()
{
}

//==============================================================================
void PluginProjectAudioProcessorEditor::bindSettingsControls()
{
    if (settingsPage == nullptr)
        return;

    settingsPage->showStoredSettings();
    mainPageControls->buildDrawbarView (settingsPage->getStoredDrawbarView());
}

void PluginProjectAudioProcessorEditor::showHelpPage (const juce::String& pageName)
{
    if (helpPage != nullptr)
        helpPage->showHelpPage (pageName);
}

void PluginProjectAudioProcessorEditor::setCoverMaskVisible (const juce::String& parameterId, bool visible, bool takeNewPicture)
{
    if (parameterId == "btn_OrganVersion1" && editOrganPage != nullptr)
        editOrganPage->setCoverMaskVisible (visible, takeNewPicture);
    else if (parameterId == "sld_AmpSelection" && editEffectsPage != nullptr)
        editEffectsPage->setCoverMaskVisible (visible, takeNewPicture);
}
