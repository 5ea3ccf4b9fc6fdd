#include "editor/online/CloudUploadForm.h"

#include "editor/online/CloudHeading.h"
#include "editor/online/CloudIconButton.h"
#include "editor/online/CloudSession.h"

namespace
{
constexpr const char* userNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
constexpr const char* fileNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-. ";
constexpr const char* descriptionCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.,;:!?'/* ";

constexpr float sendOpacity = 1.0f;
constexpr float rulesFontHeight = 15.0f;
const juce::Colour rulesColour { 0xFFB0B0B0 };
constexpr float closeAlpha = 0.75f;
}

CloudUploadForm::CloudUploadForm()
{
    styleCloudHeading (heading);
    addAndMakeVisible (heading);

    // The form's rules, told before anything is sent.
    rules.setText (CloudSession::uploadRulesText(), juce::dontSendNotification);
    rules.setFont (juce::Font (rulesFontHeight));
    rules.setColour (juce::Label::textColourId, rulesColour);
    rules.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (rules);

    userNameField.textField->setInputRestrictions (maximumNameChars, userNameCharacters);
    fileNameField.textField->setInputRestrictions (maximumNameChars, fileNameCharacters);
    descriptionField.textField->setInputRestrictions (maximumDescriptionChars, descriptionCharacters);

    for (auto* field : { &userNameField, &fileNameField, &descriptionField })
        addAndMakeVisible (*field);

    sendButton = makeCloudIconButton ("btnCloudSend", "upload_w128.png", sendOpacity, "Upload to the Cloud");
    sendButton->onClick = [this] { send(); };
    addAndMakeVisible (*sendButton);

    closeButton = makeCloudIconButton ("btnCloudClose", "cancel_w128.png", closeAlpha, "Close");
    closeButton->onClick = [this] { if (onClose != nullptr) onClose(); };
    addAndMakeVisible (*closeButton);
}

CloudUploadForm::~CloudUploadForm() = default;

void CloudUploadForm::send()
{
    if (onUpload != nullptr)
        onUpload (userNameField.getText().trim(), fileNameField.getText().trim(), descriptionField.getText().trim());
}

void CloudUploadForm::setFileName (const juce::String& fileName)
{
    fileNameField.textField->setText (fileName, juce::sendNotification);
}

void CloudUploadForm::clearFileNameAndDescription()
{
    fileNameField.textField->setText ({}, juce::sendNotification);
    descriptionField.textField->setText ({}, juce::sendNotification);
}

void CloudUploadForm::lockUserName (const juce::String& userName)
{
    userNameField.textField->setText (userName, juce::sendNotification);
    userNameField.textField->setReadOnly (true);
    userNameField.setEnabled (false);
}

void CloudUploadForm::setHeading (const juce::String& text)
{
    heading.setText (text, juce::dontSendNotification);
}

void CloudUploadForm::resized()
{
    const int fieldRowWidth = getWidth() - 20;
    const int top = cloudHeadingArea (getWidth()).getBottom() + cloudHeadingGap;

    heading.setBounds (cloudHeadingArea (getWidth()));
    userNameField.setBounds (10, top, fieldRowWidth, 40);
    fileNameField.setBounds (10, top + 40, fieldRowWidth, 40);
    descriptionField.setBounds (10, top + 80, fieldRowWidth, 40);
    rules.setBounds (10, top + 125, fieldRowWidth, 24);
    sendButton->setBounds (510, top + 60, 50, 50);
    closeButton->setBounds (getWidth() - 45, 5, 40, 40);
}
