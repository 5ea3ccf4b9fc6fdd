#include "editor/online/CloudUploadForm.h"

#include "editor/online/CloudIconButton.h"

namespace
{
constexpr const char* userNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
constexpr const char* fileNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-. ";
constexpr const char* descriptionCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.,;:!?'/* ";

constexpr float sendOpacity = 1.0f;
constexpr float closeAlpha = 0.75f;
}

CloudUploadForm::CloudUploadForm()
{
    userNameField.textField->setInputRestrictions (maximumNameChars, userNameCharacters);
    fileNameField.textField->setInputRestrictions (maximumNameChars, fileNameCharacters);
    descriptionField.textField->setInputRestrictions (maximumDescriptionChars, descriptionCharacters);

    for (auto* field : { &userNameField, &fileNameField, &descriptionField })
        addAndMakeVisible (*field);

    sendButton = makeCloudIconButton ("btnCloudSend", "upload_w128.png", sendOpacity);
    sendButton->onClick = [this] { send(); };
    addAndMakeVisible (*sendButton);

    closeButton = makeCloudIconButton ("btnCloudClose", "cancel_w128.png", closeAlpha);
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

void CloudUploadForm::resized()
{
    const int fieldRowWidth = getWidth() - 20;

    userNameField.setBounds (10, 10, fieldRowWidth, 40);
    fileNameField.setBounds (10, 50, fieldRowWidth, 40);
    descriptionField.setBounds (10, 90, fieldRowWidth, 40);
    sendButton->setBounds (510, 70, 50, 50);
    closeButton->setBounds (getWidth() - 45, 5, 40, 40);
}
