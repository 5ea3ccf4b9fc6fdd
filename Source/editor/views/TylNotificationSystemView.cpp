#include "editor/views/TylNotificationSystemView.h"

#include "editor/online/ServiceText.h"

#include <cmath>

namespace
{
constexpr int listAnimationMs = 100;
constexpr float listFontHeight = 24.0f;     // what the list's widths are measured in
constexpr int maximumListedNotifications = 20;

const juce::Colour bellColour { 0xFFA0A0A0 };
const juce::Colour badgeColour { 0xFFFF0000 };
const juce::Colour badgeTextColour { 0xFFFFFFFF };
const juce::Colour listBackground { 0xF0202020 };
const juce::Colour listText { 0xFFE8E8E8 };
const juce::Colour listOutline { 0xFF606060 };

constexpr float bellInset = 2.0f;
constexpr float swingAngle = 0.2f;           // radians at the swing's widest
constexpr float swingFadeStep = 0.01f;       // per paint: about 99 steps from 1.0

// A bell with its crown and clapper, on a 100 x 100 grid.
juce::Path makeBellPath()
{
    juce::Path path;
    path.startNewSubPath (10.0f, 82.0f);
    path.lineTo (90.0f, 82.0f);
    path.lineTo (90.0f, 76.0f);
    path.quadraticTo (79.0f, 70.0f, 77.0f, 50.0f);
    path.cubicTo (76.0f, 28.0f, 65.0f, 16.0f, 50.0f, 16.0f);
    path.cubicTo (35.0f, 16.0f, 24.0f, 28.0f, 23.0f, 50.0f);
    path.quadraticTo (21.0f, 70.0f, 10.0f, 76.0f);
    path.closeSubPath();
    path.addEllipse (43.0f, 5.0f, 14.0f, 14.0f);
    path.addEllipse (40.0f, 83.0f, 20.0f, 13.0f);
    path.setUsingNonZeroWinding (true);
    return path;
}

int textWidth (const juce::String& text)
{
    return (int) std::ceil (juce::Font (listFontHeight).getStringWidthFloat (text));
}
}

TylNotificationSystemView::TylNotificationSystemView (TylNotificationSystem& modelToShow)
    : list (std::make_unique<TylCustomComboBox> (listAnimationMs, false, true, false)),
      model (modelToShow),
      bell (makeBellPath())
{
    list->setColour (juce::ComboBox::backgroundColourId, listBackground);
    list->setColour (juce::ComboBox::textColourId, listText);
    list->setColour (juce::ComboBox::outlineColourId, listOutline);
    list->onChange = [this] { model.openNotification (list->selectedId); };

    model.onEntriesChanged = [this] { entriesChanged(); };
    refreshList();
}

TylNotificationSystemView::~TylNotificationSystemView()
{
    model.onEntriesChanged = nullptr;
    list.reset();
}

void TylNotificationSystemView::entriesChanged()
{
    refreshList();
    repaint();
}

void TylNotificationSystemView::refreshList()
{
    list->clear();

    if (model.entries.isEmpty())
    {
        list->addItem (TylNotificationSystem::noNotificationsText, 0);
        list->setTitle ("There aren't any new notifications");
        listItemWidth = textWidth (TylNotificationSystem::noNotificationsText);
        return;
    }

    list->setTitle ("There are unread notifications");
    listItemWidth = 0;

    // As many rows as a person reads at once; the next come as these are
    // read. Each row: the service's text, as much as one row shows.
    for (int index = 0; index < juce::jmin (model.entries.size(), maximumListedNotifications); ++index)
    {
        const auto& entry = model.entries.getReference (index);
        const auto text = ServiceText::forOneLine (entry.text);
        list->addItem (text, entry.ID);
        listItemWidth = juce::jmax (listItemWidth, textWidth (text));
    }
}

void TylNotificationSystemView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    auto shape = bell;
    shape.applyTransform (shape.getTransformToScaleToFit ({ bellInset, bellInset, width - 2 * bellInset, height - 2 * bellInset }, true));
    g.setColour (bellColour);

    if (swingAmount > swingFadeStep)
    {
        // Swings about the middle of the top edge; no badge meanwhile.
        g.fillPath (shape, juce::AffineTransform::rotation (swingAngle * std::sin (swingPhase), width / 2, 0.0f));
        swingPhase -= swingAmount;
        swingAmount -= swingFadeStep;
        repaint();
        return;
    }

    g.fillPath (shape);

    if (model.entries.isEmpty())
        return;

    const juce::Rectangle<float> badge (width / 2, 0.0f, width / 2, height / 2);
    g.setColour (badgeColour);
    g.fillEllipse (badge);
    g.setColour (badgeTextColour);
    g.setFont (juce::Font (height / 2 - 2, juce::Font::bold));
    g.drawText (juce::String (model.entries.size()), badge, juce::Justification::centred, true);
}
