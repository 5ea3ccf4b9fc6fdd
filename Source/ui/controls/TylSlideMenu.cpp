/*
 * Builds and runs a slide-in menu. The constructor adds a cover and a panel as hidden children,
 * addItem puts labels and separators on the panel, and showMenu lays the items out, snapshots the
 * parent for the cover when blurring, then fades the cover in and slides the panel from
 * hiddenBounds to shownBounds. Mouse and key events from the cover, panel and items all land in
 * this class, which calls hideMenu and records the outcome in state. The animator's change message
 * at the end of each slide reads state to decide whether to hide and call onItemSelected, so
 * hideMenu must set state before mouseUp overwrites it with a choice.
 */
#include "ui/controls/TylSlideMenu.h"

namespace
{
constexpr int defaultPanelWidth = 200;
constexpr int itemIndent = 12;
constexpr float itemFontOfHeight = 0.85f;
constexpr float firstItemOffsetOfHeight = 1.5f;
constexpr float shortcutFontOfHeight = 0.65f;
constexpr float separatorThicknessOfHeight = 0.1f;
constexpr float titleFontOfHeight = 0.9f;
constexpr int headerExtra = 5;
constexpr int titleInset = 5;
constexpr int maximumSpacingPercent = 50;
constexpr float separatorContrast = 0.25f;
constexpr float hoverBrightening = 0.4f;
constexpr float headerDarkening = 0.4f;
// 1 / 2.5 = 0.4, the factor darken applies to each colour channel of the blurred snapshot.
constexpr float coverDarkening = 1.0f / (1.0f + 1.5f);
constexpr int blurKernelSize = 6;
constexpr float blurRadius = 3.0f;
// Translucent black that BackgroundCover fills with when no snapshot is shown.
const juce::Colour plainCoverColour (0xA0000000);
const juce::Colour defaultMenuColour (0xF0404040);
const juce::Colour noHighlight (0x00FFFFFF);

// Each colour channel times 0.4, truncated.
void darken (juce::Image& image)
{
    // Works in place on the pixel data, and only the first three bytes of each pixel are scaled,
    // so any alpha byte is left alone. Example: a channel of 201 becomes 80.
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < pixels.width; ++x)
        {
            auto* pixel = line + x * pixels.pixelStride;

            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = (juce::uint8) (coverDarkening * (float) pixel[channel]);
        }
    }
}
}

//==============================================================================
TylSlideMenu::MenuLabel::MenuLabel (const juce::String& text, const juce::String& shortcutText, int id)
    : juce::Label (text, text),
      shortcut (shortcutText)
{
    // The id is kept as text in the component ID. mouseUp reads it back with getIntValue, and an
    // id of -1 makes the item report its position in the list instead.
    setComponentID (juce::String (id));
}

void TylSlideMenu::MenuLabel::paintOverChildren (juce::Graphics& g)
{
    if (shortcut.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.setFont (shortcutFontOfHeight * (float) getHeight());
    // The shortcut is only painted: right-aligned at 0.65 of the label's height, with a trailing
    // space as a margin from the edge.
    g.drawFittedText (shortcut + " ", getLocalBounds(), juce::Justification::right, 1);
}

TylSlideMenu::MenuSeparator::MenuSeparator (const juce::String& text, juce::Colour colour)
    : juce::Label ("-", text.trimCharactersAtStart ("-")),
      lineColour (colour)
{
    // Component ID -2 equals closingWithoutChoice, so a click on a separator closes the menu
    // without a choice. The shown text drops leading dashes: "--Tools" shows "Tools", and "-"
    // shows nothing.
    setComponentID ("-2");
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::textColourId, lineColour);
}

void TylSlideMenu::MenuSeparator::paintOverChildren (juce::Graphics& g)
{
    auto height = (float) getHeight();
    // Without a heading the line runs through the middle; with one it runs along the bottom edge
    // under the text. Its thickness is a tenth of the height, 3 pixels for a 30-pixel row.
    auto y = getText().isEmpty() ? height / 2.0f : height;

    g.setColour (lineColour);
    g.drawLine (0.0f, y, (float) getWidth(), y, separatorThicknessOfHeight * height);
}

void TylSlideMenu::MenuPanel::paint (juce::Graphics& g)
{
    g.fillAll (colour);

    g.setColour (colour.darker (headerDarkening));
    // The header band is itemHeight + 5 tall, for example 35 for 30-pixel items. showMenu starts
    // the first item at 1.5 item heights (45), so it sits below the band.
    g.fillRect (0, 0, getWidth(), itemHeight + headerExtra);

    g.setColour (juce::Colour (0xFFFFFFFF));
    g.setFont (titleFontOfHeight * (float) itemHeight);
    g.drawFittedText (title, titleInset, titleInset, getWidth() - titleInset, itemHeight - 2 * titleInset,
                      juce::Justification::left, 1);
}

void TylSlideMenu::BackgroundCover::paint (juce::Graphics& g)
{
    // The snapshot is shown only when blur was asked for at the last showMenu and a picture was
    // taken; otherwise the cover is plain translucent black.
    if (useSnapshot && snapshot.isValid())
        g.drawImageAt (snapshot, 0, 0);
    else
        g.fillAll (plainCoverColour);
}

//==============================================================================
TylSlideMenu::TylSlideMenu (int width, int height, const juce::String& title, bool blur)
    : menuColour (defaultMenuColour),
      useBlur (blur)
{
    setSize (juce::jmax (0, width), juce::jmax (0, height));
    addKeyListener (this);
    // Also sets the panel's header height. setPanelSize below then hides the whole component, so a
    // new menu stays invisible until showMenu.
    setItemMetrics (30, 0);
    setAnimationTime (250);

    cover.setBounds (0, 0, getWidth(), getHeight());
    // Listening to the cover and the panel (and to each item, in addItem) routes their clicks and
    // moves to this class's mouseMove and mouseUp.
    cover.addMouseListener (this, false);
    // The cover is added before the panel so the panel stays in front. Both start hidden, and the
    // animator makes them visible.
    addChildComponent (cover);

    panel.title = title;
    panel.colour = menuColour;
    panel.addMouseListener (this, false);
    addChildComponent (panel);

    setPanelSize (defaultPanelWidth, getHeight());
    animator.addChangeListener (this);
}

TylSlideMenu::~TylSlideMenu()
{
    animator.removeChangeListener (this);
    // With false, components stay where the cancelled animations left them. The change listener is
    // removed first, so cancelling sends nothing to this object while it is destroyed.
    animator.cancelAllAnimations (false);
    removeKeyListener (this);
    cover.removeMouseListener (this);
    panel.removeMouseListener (this);

    for (auto* item : items)
        item->removeMouseListener (this);
}

void TylSlideMenu::setPanelSize (int width, int height)
{
    panelWidth = juce::jmax (0, width);
    panelHeight = juce::jmax (0, height);
    // hiddenBounds lies just off the left edge, one panel width left of shownBounds, so each slide
    // moves the panel by exactly panelWidth.
    hiddenBounds = { -panelWidth, 0, panelWidth, panelHeight };
    shownBounds = { 0, 0, panelWidth, panelHeight };
    panel.setBounds (hiddenBounds);
    setVisible (false);
}

void TylSlideMenu::setItemMetrics (int height, int spacingPercent)
{
    itemHeight = height;
    // Truncated to whole pixels. Example: height 30 with 20 percent gives 6; 80 percent is clamped
    // to 50 and gives 15.
    itemSpacing = (int) ((double) height * juce::jlimit (0, maximumSpacingPercent, spacingPercent) / 100.0);
    panel.itemHeight = height;
    panel.repaint();
}

void TylSlideMenu::setAnimationTime (int milliseconds)
{
    animationTime = juce::jmax (0, milliseconds);
}

void TylSlideMenu::setMenuColour (juce::Colour colour)
{
    menuColour = colour;
    panel.colour = colour;
    panel.repaint();
}

void TylSlideMenu::addItem (const juce::String& text, int id, const juce::String& shortcut)
{
    juce::Label* item = nullptr;

    if (text.startsWith ("-"))
        item = new MenuSeparator (text, menuColour.contrasting (separatorContrast));
    else
        item = new MenuLabel (text, shortcut, id);

    items.add (item);
    item->addMouseListener (this, false);
    // The OwnedArray owns the item; the panel only shows it.
    panel.addAndMakeVisible (item);
}

//==============================================================================
void TylSlideMenu::showMenu()
{
    // Reset to -1 so that the change message at the end of the opening slide leaves the menu up.
    state = openNothingChosen;
    setVisible (true);
    toFront (true);

    panel.setBounds (hiddenBounds);

    for (int index = 0; index < items.size(); ++index)
    {
        // Layout is redone on every show, so metric changes apply at the next opening. Example:
        // height 30 and spacing 6 put item 0 at 45, item 1 at 81 and item 2 at 117.
        auto y = (int) (index * (itemHeight + itemSpacing) + firstItemOffsetOfHeight * itemHeight);
        items[index]->setBounds (itemIndent, y, panelWidth - itemIndent, itemHeight);
        items[index]->setFont (juce::Font (itemFontOfHeight * (float) itemHeight));
    }

    // The snapshot is taken while the cover is still hidden and the panel sits off to the left, so
    // the picture holds the interface without the menu.
    cover.useSnapshot = useBlur;

    if (useBlur)
        takeCoverSnapshot();

    animator.fadeIn (&cover, animationTime);
    // The proxy flag makes the animator move a picture of the panel, which is why the items are
    // laid out before this call.
    animator.animateComponent (&panel, shownBounds, 1.0f, animationTime, true, 0.0, 0.0);
    setWantsKeyboardFocus (true);
}

void TylSlideMenu::takeCoverSnapshot()
{
    auto* parent = getParentComponent();

    // With no parent, or an empty one, the cover keeps whatever snapshot it had before.
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;

    juce::Image picture (juce::Image::RGB, parent->getWidth(), parent->getHeight(), true);

    {
        juce::Graphics g (picture);
        g.setOrigin (-1, 0);
        parent->paintEntireComponent (g, true);
    }

    juce::Image blurred (juce::Image::RGB, picture.getWidth(), picture.getHeight(), true);
    juce::ImageConvolutionKernel kernel (blurKernelSize);
    kernel.createGaussianBlur (blurRadius);
    // The blur reads from picture and writes into the separate blurred image, so it never reads
    // pixels it has already changed.
    kernel.applyToImage (blurred, picture, picture.getBounds());
    darken (blurred);

    cover.snapshot = blurred;
    cover.repaint();
}

void TylSlideMenu::hideMenu()
{
    // Set first because a click on an item overwrites it with the choice right after this call
    // returns, and changeListenerCallback reads it only when the slide ends.
    state = closingWithoutChoice;

    // Starts the slide from the fully shown position, even if the opening slide was still running.
    panel.setBounds (shownBounds);
    animator.animateComponent (&panel, hiddenBounds, 1.0f, animationTime, true, 0.0, 0.0);

    // Fades out only while it shows and there is time to; hidden either way.
    animator.fadeOut (&cover, animationTime);
}

//==============================================================================
void TylSlideMenu::mouseMove (const juce::MouseEvent& e)
{
    // Clearing every item first leaves at most one highlighted. Separators are labels too and get
    // the highlight. Moves over the panel or cover find no label and leave none.
    for (auto* item : items)
        item->setColour (juce::Label::backgroundColourId, noHighlight);

    if (auto* label = dynamic_cast<juce::Label*> (e.eventComponent))
        label->setColour (juce::Label::backgroundColourId, menuColour.brighter (hoverBrightening));
}

void TylSlideMenu::mouseUp (const juce::MouseEvent& e)
{
    hideMenu();

    if (auto* label = dynamic_cast<juce::Label*> (e.eventComponent))
    {
        auto id = label->getComponentID().getIntValue();
        // Example: a MenuLabel added with id 7 gives 7, one added with id -1 at position 3 gives
        // 3, and a separator gives -2. A click on the panel or cover keeps the -2 that hideMenu
        // set.
        state = id == -1 ? items.indexOf (label) : id;
    }
}

void TylSlideMenu::resized()
{
    // Only the cover follows the menu's size; the panel keeps the size given by setPanelSize.
    cover.setSize (getWidth(), getHeight());
}

bool TylSlideMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto modifiers = key.getModifiers();

    // Escape with Shift, Ctrl or Alt held does not close the menu.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
        hideMenu();

    // Shortcuts are only shown: every key stops here while the menu has focus.
    return true;
}

void TylSlideMenu::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A hidden menu has reported already, or never opened.
    if (animator.isAnimating() || ! isVisible())
        return;

    // Runs after each slide ends. A choice hides the menu and reports once, -2 hides without a
    // report, and -1 (the end of the opening slide) keeps the menu up. Once hidden, later change
    // messages return at the check above.
    if (state >= 0)
    {
        setVisible (false);

        // The menu is hidden before the call, so a callback that reopens it through showMenu is
        // not undone here.
        if (onItemSelected)
            onItemSelected (state);
    }
    else if (state <= closingWithoutChoice)
    {
        setVisible (false);
    }
}
