#pragma once

#include "online/TylNotificationSystem.h"
#include "ui/controls/TylCustomComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The bell on the editor's main page for the processor's notifications: it
// swings when placed, a red badge counts the unread entries, and the list
// over it (a click on the bell opens it) offers their texts, the first 20
// at a time, each cut to what one row shows; choosing one opens it through
// the model. Made and owned by the editor when there is
// something to show; message thread only.
class TylNotificationSystemView : public juce::Component
{
public:
    explicit TylNotificationSystemView (TylNotificationSystem& model);
    ~TylNotificationSystemView() override;

    TylNotificationSystem& getModel() noexcept { return model; }

    // Fills the list from the model's entries (or with noNotificationsText)
    // and measures listItemWidth.
    void refreshList();

    // The bell, swinging while swingAmount > 0.01 (one step a paint), else
    // still, with the badge while entries are unread.
    void paint (juce::Graphics&) override;

    float swingPhase = 0.0f;
    float swingAmount = 0.0f;
    int listItemWidth = 0;       // the widest entry text at the list's font

    // The entries' list; a menu over the bell, placed by the editor.
    std::unique_ptr<TylCustomComboBox> list;

private:
    void entriesChanged();

    TylNotificationSystem& model;
    juce::Path bell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylNotificationSystemView)
};
