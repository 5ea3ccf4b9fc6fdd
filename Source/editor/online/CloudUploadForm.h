#pragma once

#include "ui/controls/SingleFrameImgButton.h"
#include "ui/controls/TextFieldWithLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The cloud panel's upload form: a heading, user name, file name and
// description with the lengths they need, a send button and a close button.
// It paints nothing itself (the panel's black shows through). The limits and
// characters below apply to typing, not to text the panel sets. Message
// thread only.
class CloudUploadForm : public juce::Component
{
public:
    CloudUploadForm();
    ~CloudUploadForm() override;

    // The send button: the three texts, trimmed; nothing when empty.
    std::function<void (juce::String userName, juce::String fileName, juce::String description)> onUpload;

    // The close button.
    std::function<void()> onClose;

    // With change notification, as typing would.
    void setFileName (const juce::String& fileName);
    void clearFileNameAndDescription();

    // The name the service knows for this installation: shown, read-only.
    void lockUserName (const juce::String& userName);

    // What the form uploads, above it ("UPLOAD A PROGRAM TO THE CLOUD").
    void setHeading (const juce::String& text);

    void resized() override;

    static constexpr int labelWidth = 120;
    static constexpr int fieldWidth = 360;
    static constexpr int fieldHeight = 32;

    static constexpr int maximumNameChars = 32;
    static constexpr int maximumDescriptionChars = 64;

    TextFieldWithLabel userNameField { "fldUserName", "User Name:", {}, labelWidth, fieldWidth, fieldHeight };
    TextFieldWithLabel fileNameField { "fldFileName", "File Name:", {}, labelWidth, fieldWidth, fieldHeight };
    TextFieldWithLabel descriptionField { "fldFileDesc", "Description:", {}, labelWidth, fieldWidth, fieldHeight };

    juce::Label heading;
    juce::Label rules; // the lengths the fields need
    std::unique_ptr<SingleFrameImgButton> sendButton, closeButton;

private:
    void send();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudUploadForm)
};
