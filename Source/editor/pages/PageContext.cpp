#include "editor/pages/PageContext.h"

PageContext::PageContext (PluginUI& interfaceRoot, ProcessorServices& processorServices, TylDialogWindow& messageBox,
                          std::unique_ptr<MobileStyleTextEditor>& entryPopupHolder, FileChooserCommands& fileCommands,
                          HostGestures& parameterGestures, juce::ComponentAnimator& windowAnimator,
                          juce::Component& editorWindow, juce::ActionBroadcaster& windowMessages)
    : ui (interfaceRoot),
      processor (processorServices),
      dialog (messageBox),
      files (fileCommands),
      gestures (parameterGestures),
      window (editorWindow),
      entryPopup (entryPopupHolder),
      animator (windowAnimator),
      messages (windowMessages)
{
}

void PageContext::post (const juce::String& message)
{
    messages.sendActionMessage (message);
}

//==============================================================================
void PageContext::showEntryPopup (int maximumLength, const juce::String& allowedCharacters, juce::Colour backdrop,
                                  const juce::String& title, const juce::String& text, int width, int height,
                                  std::function<void (const juce::String&)> onResult)
{
    auto& popup = replaceEntryPopup (std::make_unique<MobileStyleTextEditor> (maximumLength, allowedCharacters));
    ui.addChildComponent (popup);
    popup.setBounds (0, 0, ui.getWidth(), ui.getHeight());
    popup.setColour (juce::Label::backgroundColourId, backdrop);
    popup.onResult = std::move (onResult);
    popup.showEntry (true, title, text, width, height);
}

MobileStyleTextEditor& PageContext::replaceEntryPopup (std::unique_ptr<MobileStyleTextEditor> popup)
{
    entryPopup = std::move (popup);
    return *entryPopup;
}

//==============================================================================
void PageContext::fadeIn (juce::Component& component, int milliseconds)
{
    animator.fadeIn (&component, milliseconds);
}

void PageContext::fadeOut (juce::Component& component, int milliseconds)
{
    // A picture fades while the component itself is hidden at once.
    animator.fadeOut (&component, milliseconds);
}

void PageContext::cancelFade (juce::Component& component)
{
    animator.cancelAnimation (&component, false);
}

//==============================================================================
void PageContext::selectTabIndex (int index)
{
    if (juce::isPositiveAndBelow (index, ui.tabs->getNumTabs()))
        ui.tabs->setCurrentTabIndex (index);
}

juce::Component* PageContext::findOnPanel (const juce::String& panelId, const juce::String& controlId) const
{
    if (auto* panel = ui.findPanelById (panelId))
        return panel->findChildWithID (controlId);

    return nullptr;
}

juce::Component* PageContext::findAnywhere (const juce::String& controlId) const
{
    std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& parent) -> juce::Component*
    {
        if (auto* direct = parent.findChildWithID (controlId))
            return direct;

        for (auto* child : parent.getChildren())
            if (auto* found = search (*child))
                return found;

        return nullptr;
    };

    // The tab component holds only the page shown; the others are searched
    // through the UI's list of pages.
    for (auto* panel : ui.getPanels())
        if (auto* found = search (*panel))
            return found;

    return search (ui);
}
