#include "ui/ComponentWithXMLContent.h"

#include "ui/LayoutSyntax.h"

ComponentWithXMLContent::ComponentWithXMLContent (const juce::String& layoutFileName)
    : layoutName (layoutFileName)
{
    addKeyListener (this);
    setWantsKeyboardFocus (true);
    loadLayout();
}

ComponentWithXMLContent::~ComponentWithXMLContent()
{
    removeKeyListener (this);
}

void ComponentWithXMLContent::loadLayout()
{
    ui = std::make_unique<PluginUI>();
    addAndMakeVisible (*ui);

    int size = 0;
    auto* data = ui->resourceLookup (layoutDocumentResourceName (layoutName).toRawUTF8(), size);
    ui->parseLayout (latin1Text (data, size));

    setBounds (getX(), getY(), ui->getWidth(), ui->getHeight());
}

void ComponentWithXMLContent::resized()
{
    // A UI without a size stays unscaled, and so does one in a window without
    // a size, whose scale would have no inverse.
    if (ui == nullptr || ui->getWidth() <= 0 || ui->getHeight() <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    ui->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) ui->getWidth(),
                                                    (float) getHeight() / (float) ui->getHeight()));
}

bool ComponentWithXMLContent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return true;
}
