/*
 * Sets up the application's look: at construction it picks the Japanese-interface flag and the
 * text size ratio from the resource language and the user's languages, loads the Latin and text
 * font faces, and installs the framework's translation table. That table is built as text in the
 * framework's translation-file format, from the message keys in kFrameworkTexts plus the home
 * folder's name, and kept in m_translationText so that setFilenameComponentDialogMessage can
 * install it again with one more line. The drawing overrides use those fonts and the classic
 * look's metrics, and the scroll bar is handed whole to an older look, whose colours setColours
 * copies.
 */
#include "src/CVXLookAndFeel.h"

#include "library/util/linux/CEnvironment.h"
#include "library/util/linux/CLinuxUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "library/vextal_juce/CZJEText.h"
#include "src/jucer_components/LabelWithInlineEditor.h"
#include "src/linux/CVXFontFaces.h"
#include "src/songlist/VXUtil.h"

#include <algorithm>
#include <cmath>

namespace
{
// The framework's texts the look translates, with the message keys of their
// translations: those of its file browser and file chooser dialog (buttons,
// places, the new-folder and overwrite questions). A text here must be the
// framework's own, letter for letter.
const std::pair<const char*, const char*> kFrameworkTexts[] = {
    {"(no recently selected files)", "Juce_NoRecentlySelectedFiles"},
    {"Open", "Juce_Open"},
    {"Cancel", "Juce_Cancel"},
    {"Documents", "Juce_Documents"},
    {"Desktop", "Juce_Desktop"},
    {"file:", "Juce_File"},
    {"Save", "Juce_Save"},
    {"Choose", "Juce_Choose"},
    {"New Folder", "Juce_NewFolder"},
    {"Go up to parent directory", "Juce_GoUp"},
    {"Hard Drive", "Juce_HardDrive"},
    {"CD/DVD drive", "Juce_CdDvdDrive"},
    {"Music", "Juce_Music"},
    {"Pictures", "Juce_Pictures"},
    {"File already exists", "Juce_FileAlreadyExists"},
    {"There's already a file called: FLNM", "Juce_AlreadyAFileCalled"},
    {"Are you sure you want to overwrite it?", "Juce_SureToOverwrite"},
    {"Overwrite", "Juce_Overwrite"},
    {"Please enter the name for the folder", "Juce_EnterFolderName"},
    {"Create Folder", "Juce_CreateFolder"},
    {"Couldn't create the folder!", "Juce_CannotCreateFolder"},
};

// The icon of an alert box: its side and its distance from the box's top
// and left edges (the text starts kAlertIconSpace right of the text area's
// left).
constexpr int kAlertIconSide = 56;
constexpr int kAlertIconMargin = 12;

// text as a quoted string of a translation file.
juce::String Quoted(const juce::String& text)
{
    // Escapes the backslash first, so the backslashes added for quotes and control characters are
    // not doubled; e.g. a"b becomes "a\"b" and a\b becomes "a\\b".
    return "\"" +
           text.replace("\\", "\\\\")
               .replace("\"", "\\\"")
               .replace("\n", "\\n")
               .replace("\r", "\\r")
               .replace("\t", "\\t") +
           "\"";
}

// One line of the translation file, e.g. Mapping("Open", "X") gives "Open" = "X" followed by a
// newline.
juce::String Mapping(const juce::String& original, const juce::String& translation)
{
    return Quoted(original) + " = " + Quoted(translation) + "\n";
}

// Parses text as a whole translation file, case-sensitive, and makes it the framework's current
// mappings, which take ownership of the new object and replace any earlier ones.
void UseTranslations(const juce::String& text)
{
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(text, false));
}

juce::String ResourceLanguage()
{
    return CZJEResource::GetText("Common_Language");
}

juce::StringArray UserLanguages()
{
    juce::StringArray languages;
    CLinuxUtil::GetUserLanguages(languages);
    return languages;
}

} // namespace

// The default constructor reads the language from the resources and the desktop; the other
// constructor takes both as arguments so they can be given directly.
CVXLookAndFeel::CVXLookAndFeel() : CVXLookAndFeel(ResourceLanguage(), UserLanguages()) {}

CVXLookAndFeel::CVXLookAndFeel(const juce::String& resourceLanguage,
                               const juce::StringArray& preferredLanguages)
{
    // The language comes first because it sets m_textSizeRatio and m_interfaceSizeRatio, which
    // every font getter multiplies in.
    chooseLanguage(resourceLanguage, preferredLanguages);
    m_latinFontName = CVXFontFaces::GetLatinFace();
    m_localTextFontName = CVXFontFaces::GetTextFace();
    // Fonts made without a face name, as the framework's own are, then use the text face.
    setDefaultSansSerifTypefaceName(m_localTextFontName);
    // Qualified, so that the classic look's menu font is the base: this class's own
    // getPopupMenuFont returns m_popupMenuFont, which is still unset here.
    m_popupMenuFont = LookAndFeel_V2::getPopupMenuFont();
    m_popupMenuFont.setTypefaceName(m_localTextFontName);
    m_menuBarFont = m_popupMenuFont;
    // setColours before buildTranslations; neither depends on the other, but both must run before
    // the look is used.
    setColours();
    buildTranslations();
}

// Leaves the framework's default look only when it is this object, and does nothing once no
// message manager exists.
CVXLookAndFeel::~CVXLookAndFeel()
{
    // The framework's default look must not outlive this.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        &juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// The first of "ja" or "en" in the preferred list decides the interface; a list with neither keeps
// the resource language's answer. E.g. resource "en" with {"de", "ja"} gives a Japanese interface,
// while {"en", "ja"} gives a non-Japanese one. An empty list leaves only the resource language,
// since the framework's StringArray returns an empty string for index 0.
void CVXLookAndFeel::chooseLanguage(const juce::String& resourceLanguage,
                                    const juce::StringArray& preferredLanguages)
{
    m_japaneseInterface = resourceLanguage == "ja";
    for (const auto& language : preferredLanguages)
    {
        if (language == "ja")
        {
            m_japaneseInterface = true;
            m_interfaceSizeRatio = 1.0f;
            break;
        }
        if (language == "en")
        {
            m_japaneseInterface = false;
            break;
        }
    }
    // Only the single most preferred language sets the text ratio and the inline-editor labels'
    // ratio; "ja" in second place does not.
    if (preferredLanguages[0] == "ja")
    {
        m_textSizeRatio = 1.0f;
        LabelWithInlineEditor::setFontSizeRatio(1.0f);
    }
}

void CVXLookAndFeel::setColours()
{
    // The scroll bars are drawn by m_oldSchool but look up their colours through this look, so its
    // colours are copied here.
    for (const int id : {juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId})
        setColour(id, m_oldSchool.findColour(id));
    setColour(juce::ProgressBar::backgroundColourId, juce::Colours::white);
    setColour(juce::ProgressBar::foregroundColourId, juce::Colours::lightblue);
}

void CVXLookAndFeel::buildTranslations()
{
    // The two header lines the framework's translation format expects, then one mapping for each
    // entry of kFrameworkTexts in the resource's wording.
    m_translationText = "language: " + CZJEResource::GetText("Common_LanguageName") +
                        "\ncountries: " + CZJEResource::GetText("Common_Language") + "\n\n";
    for (const auto& [original, key] : kFrameworkTexts)
        m_translationText << Mapping(original, CZJEResource::GetText(key));
    // The framework's "Home folder" place shows the actual home folder's name.
    m_translationText << Mapping("Home folder", CEnvironment::HomeFolder().getFileName());
    UseTranslations(m_translationText);
}

// Starts again from m_translationText each time, so only the latest dialog message is mapped; the
// title for the other kind of chooser keeps its framework text.
void CVXLookAndFeel::setFilenameComponentDialogMessage(const juce::String& text, bool directory)
{
    UseTranslations(m_translationText +
                    Mapping(directory ? "Choose a new directory" : "Choose a new file", text));
}

juce::Font CVXLookAndFeel::getFont(int id, float height, int style) const
{
    // kFontTime gives no extra kerning and kFontTimeKerned gives 0.15; kFontLocalText and any
    // unknown id fall through to the text font.
    switch (id)
    {
    case kFontAscii:
        return getAsciiFont(height, style);
    case kFontLocalUI:
        return getLocalUIFont(height, style);
    case kFontTime:
        return getTimeFont(true, height, style);
    case kFontTimeKerned:
        return getTimeFont(false, height, style);
    default:
        return getLocalTextFont(height, style);
    }
}

juce::Font CVXLookAndFeel::getLocalTextFont(float height, int style) const
{
    // The text font scales by m_textSizeRatio and the interface font by m_interfaceSizeRatio; the
    // ASCII and time fonts are never scaled. With a ratio of 1, a height of 12 stays 12.
    return juce::Font(m_localTextFontName, height * m_textSizeRatio, style);
}

juce::Font CVXLookAndFeel::getLocalTextFont(const juce::Font& font) const
{
    return getLocalTextFont(font.getHeight(), font.getStyleFlags());
}

juce::Font CVXLookAndFeel::getLocalUIFont(float height, int style) const
{
    return juce::Font(m_localTextFontName, height * m_interfaceSizeRatio, style);
}

juce::Font CVXLookAndFeel::getAsciiFont(float height, int style) const
{
    return juce::Font(m_latinFontName, height, style);
}

juce::Font CVXLookAndFeel::getAsciiFont(const juce::Font& font) const
{
    return getAsciiFont(font.getHeight(), font.getStyleFlags());
}

juce::Font CVXLookAndFeel::getTimeFont(bool noKerning, float height, int style) const
{
    juce::Font font(m_latinFontName, height, style);
    font.setExtraKerningFactor(noKerning ? 0.0f : 0.15f);
    return font;
}

void CVXLookAndFeel::applyLocalUIFontToLabel(juce::Label& label) const
{
    // Reads height and style from the label's own font, so calling it twice keeps the same height
    // only while the ratio is 1.
    label.setFont(getLocalUIFont(label.getFont().getHeight(), label.getFont().getStyleFlags()));
}

void CVXLookAndFeel::applyLocalTextFontToLabel(juce::Label& label) const
{
    label.setFont(getLocalTextFont(label.getFont()));
}

void CVXLookAndFeel::applyAsciiFontToLabel(juce::Label& label) const
{
    label.setFont(getAsciiFont(label.getFont()));
}

void CVXLookAndFeel::drawTextEditorBackground(juce::Graphics& g, int width, int height,
                                              juce::TextEditor& editor)
{
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

juce::Font CVXLookAndFeel::GetFontOrDefault(int id, float height, int style)
{
    // Reads sm_pInstance under sm_mCritical; with no instance, it returns the framework's default
    // face at the given height and style, whatever the id.
    const juce::ScopedLock sl(sm_mCritical);
    return sm_pInstance != nullptr ? sm_pInstance->getFont(id, height, style) : juce::Font(height, style);
}

void CVXLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Takes the classic look's size for this button, then the interface face at that size. The
    // indents follow the classic look: for an 80x24 button and a font height of 14.4, yIndent =
    // min(4, 7) = 4, cornerSize = 12, fontHeight = 9, each indent = min(9, 2 + 6) = 8, and the
    // text is 64 wide.
    const juce::Font own = getTextButtonFont(button, button.getHeight());
    const juce::Font font = getLocalUIFont(own.getHeight(), own.getStyleFlags());
    g.setFont(font);
    g.setColour(button
                    .findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                        : juce::TextButton::textColourOffId)
                    .withAlpha(button.isEnabled() ? 1.0f : 0.5f));
    const int yIndent = std::min(4, button.proportionOfHeight(0.3f));
    const int cornerSize = std::min(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    // A side joined to a neighbour has a smaller corner, so it takes a quarter of the corner
    // instead of half.
    const int leftIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // A button too narrow for both indents draws no text. Otherwise up to two lines are drawn,
    // squeezed to no less than 0.7 of their width.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth,
                         button.getHeight() - yIndent * 2, juce::Justification::centred, 2, 0.7f);
}

void CVXLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver,
                                      bool isDown)
{
    if (button.hasKeyboardFocus(true))
    {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, button.getWidth(), button.getHeight());
    }
    // The box is three quarters of the height, capped at 15, and the tick area is 1.1 times that,
    // centred vertically at x = 4. At a height of 16: box 12, tick 13.2, placed at y 1.4, and the
    // text starts 18 px in.
    const float boxSize = std::min(15.0f, static_cast<float>(button.getHeight()) * 0.75f);
    const float tickWidth = boxSize * 1.1f;
    drawTickBox(g, button, 4.0f, (static_cast<float>(button.getHeight()) - tickWidth) * 0.5f, tickWidth,
                tickWidth, button.getToggleState(), button.isEnabled(), isMouseOver, isDown);
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    // The same 0.6-of-height rule, capped at 15, that the classic look uses, in the interface
    // face.
    g.setFont(getLocalUIFont(std::min(0.6f * static_cast<float>(button.getHeight()), 15.0f)));
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    g.drawFittedText(
        button.getButtonText(),
        button.getLocalBounds().withTrimmedLeft(juce::roundToInt(tickWidth) + 5).withTrimmedRight(2),
        juce::Justification::centredLeft, 10);
}

void CVXLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    // While the label is being edited, its editor shows the text, so only the fill and the outline
    // are drawn.
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);
        const juce::Rectangle<int> area = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        // As many lines as whole font heights fit, at least one; e.g. an area 40 high with a 15 px
        // font allows 2 lines.
        const int lines =
            std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
        g.drawFittedText(CZJEText::Composed(label.getText()), area, label.getJustificationType(), lines,
                         label.getMinimumHorizontalScale());
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(label.getLocalBounds());
}

// The icon is drawn in the Latin face at 0.9 of the square's side. The warning is a rounded
// triangle with its apex at the top centre; the other icons are a circle.
void CVXLookAndFeel::drawAlertIcon(juce::Graphics& g, juce::AlertWindow& alert, juce::Rectangle<int> square)
{
    const juce::Colour background = alert.findColour(juce::AlertWindow::backgroundColourId);
    const auto type = alert.getAlertType();
    const float side = static_cast<float>(square.getHeight());
    const juce::Font bold(m_latinFontName, 0.9f * side, juce::Font::bold);
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        juce::Path triangle;
        triangle.addTriangle(static_cast<float>(square.getCentreX()), static_cast<float>(square.getY()),
                             static_cast<float>(square.getRight()), static_cast<float>(square.getBottom()),
                             static_cast<float>(square.getX()), static_cast<float>(square.getBottom()));
        g.setColour(background.overlaidWith(juce::Colour(0x33FF0000u)));
        g.fillPath(triangle.createPathWithRoundedCorners(5.0f));
        g.setColour(background);
        g.setFont(bold);
        // The box is moved down by 1/16 of the side and made 1/8 taller, so the centred "!" sits
        // lower, in the wide part of the triangle.
        g.drawText("!", square.getX(), square.getY() + square.getHeight() / 16, square.getWidth(),
                   square.getHeight() + square.getHeight() / 8, juce::Justification::centred, false);
        return;
    }
    // Any type other than the warning and the question, i.e. the information icon, gets "i".
    const bool question = type == juce::MessageBoxIconType::QuestionIcon;
    g.setColour(background.overlaidWith(question ? juce::Colours::gold.darker(0.4f).withAlpha(0.25f)
                                                 : juce::Colour(0x280000FFu)));
    g.fillEllipse(square.toFloat());
    g.setColour(background);
    g.setFont(bold);
    g.drawText(question ? "?" : "i", square, juce::Justification::centred, false);
}

void CVXLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                     double progress, const juce::String& textToShow)
{
    // The classic look fills the bar only below 1.
    const double shown = progress >= 1.0 ? std::nextafter(1.0, 0.0) : progress;
    juce::LookAndFeel_V2::drawProgressBar(g, bar, width, height, shown, textToShow);
}

void CVXLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                  const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The icon whole inside the box, in the space left of the text.
        const int side = std::min(kAlertIconSide, alert.getHeight() - 2 * kAlertIconMargin);
        if (side > 0)
            drawAlertIcon(g, alert, {kAlertIconMargin, kAlertIconMargin, side, side});
    }
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // Uses the same trimmed area that getAlertTextArea gives to callers, so the text never runs
    // under the icon.
    textLayout.draw(g, getAlertTextArea(alert, textArea).toFloat());
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight());
}

juce::Rectangle<int> CVXLookAndFeel::getAlertTextArea(const juce::AlertWindow& alert,
                                                      const juce::Rectangle<int>& textArea)
{
    const bool icon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;
    // The text is moved right by the fixed kAlertIconSpace whenever there is an icon, even when
    // drawAlertBox drew a smaller icon or none.
    return textArea.withTrimmedLeft(icon ? kAlertIconSpace : 0);
}

void CVXLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& scrollbar, int width, int height,
                                         int buttonDirection, bool isScrollbarVertical, bool isMouseOver,
                                         bool isButtonDown)
{
    // Both scroll bar parts are drawn by the older look, with the colours copied in setColours.
    m_oldSchool.drawScrollbarButton(g, scrollbar, width, height, buttonDirection, isScrollbarVertical,
                                    isMouseOver, isButtonDown);
}

void CVXLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width,
                                   int height, bool isScrollbarVertical, int thumbStartPosition,
                                   int thumbSize, bool isMouseOver, bool isMouseDown)
{
    m_oldSchool.drawScrollbar(g, scrollbar, x, y, width, height, isScrollbarVertical, thumbStartPosition,
                              thumbSize, isMouseOver, isMouseDown);
}

void CVXLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The classic look draws the item with its composed text and with no shortcut; the shortcut is
    // drawn below in this face, after passing through fixShortcutKeyText.
    LookAndFeel_V2::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                      CZJEText::Composed(text), {}, icon, textColour);
    if (isSeparator || shortcutKeyText.isEmpty())
        return;
    // A highlighted item always uses the highlight colour, even when the item has its own colour;
    // an inactive one is drawn at 0.3 alpha.
    juce::Colour colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    if (isHighlighted)
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    g.setColour(isActive ? colour : colour.withMultipliedAlpha(0.3f));
    juce::Font font = getPopupMenuFont();
    // Capped at the row height divided by 1.3, e.g. 15.4 for a 20 px row, so the shortcut fits
    // rows narrower than the menu font.
    font.setHeight(std::min(font.getHeight(), static_cast<float>(area.getHeight()) / 1.3f));
    g.setFont(font);
    // One pixel in from the item's edge and 7 more from its right side, right-aligned, with an
    // ellipsis when too long.
    g.drawText(Vextal::fixShortcutKeyText(shortcutKeyText), area.reduced(1).withTrimmedRight(7),
               juce::Justification::centredRight, true);
}

juce::Font CVXLookAndFeel::getPopupMenuFont()
{
    return m_popupMenuFont;
}

juce::Font CVXLookAndFeel::getMenuBarFont(juce::MenuBarComponent&, int, const juce::String&)
{
    return m_menuBarFont;
}

void CVXLookAndFeel::drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                       bool isMouseDown)
{
    // length runs along the text and depth across it; for a vertical bar the two are swapped,
    // since the text is rotated.
    const auto area = button.getTextArea().toFloat();
    float length = area.getWidth();
    float depth = area.getHeight();
    const bool vertical = button.getTabbedButtonBar().isVertical();
    if (vertical)
        std::swap(length, depth);
    // The font is 0.6 of the depth, and the text is underlined while the tab has the keyboard
    // focus.
    juce::Font font = getLocalUIFont(0.6f * depth);
    font.setUnderline(button.hasKeyboardFocus(false));

    juce::AffineTransform t;
    switch (button.getTabbedButtonBar().getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtLeft:
        // Tabs at the left turn the text a quarter turn anticlockwise, placed at the area's bottom
        // left, so it reads upwards; tabs at the right turn it clockwise from the top right.
        t = t.rotated(juce::MathConstants<float>::pi * -0.5f).translated(area.getX(), area.getBottom());
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        t = t.rotated(juce::MathConstants<float>::pi * 0.5f).translated(area.getRight(), area.getY());
        break;
    default:
        t = t.translated(area.getX(), area.getY());
        break;
    }

    juce::Colour colour;
    // A colour counts as given when it is set on the button or on the look, but the value is read
    // from the look. With neither, the text contrasts with the tab's background.
    if (button.isFrontTab() && (button.isColourSpecified(juce::TabbedButtonBar::frontTextColourId) ||
                                isColourSpecified(juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour(juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified(juce::TabbedButtonBar::tabTextColourId) ||
             isColourSpecified(juce::TabbedButtonBar::tabTextColourId))
        colour = findColour(juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();
    // Disabled tabs are drawn at 0.3 alpha, hovered or pressed tabs at 1, and other tabs at 0.8.
    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    g.setColour(colour.withMultipliedAlpha(alpha));
    g.setFont(font);
    g.addTransform(t);
    // One line for every 12 px of depth, at least one; e.g. a depth of 30 allows 2.
    g.drawFittedText(button.getButtonText().trim(), 0, 0, static_cast<int>(length), static_cast<int>(depth),
                     juce::Justification::centred, std::max(1, static_cast<int>(depth) / 12));
}

void CVXLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&,
                                           const juce::String& columnName, int, int width, int height,
                                           bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // A pressed header gets a stronger fill than a hovered one; other headers draw no background.
    if (isMouseDown)
        g.fillAll(juce::Colour(0x8899AADDu));
    else if (isMouseOver)
        g.fillAll(juce::Colour(0x5599AADDu));

    const float h = static_cast<float>(height);
    // The sort arrow is 0.5 h wide and spans 0.35 h to 0.65 h vertically; forwards points up. At h
    // = 20 and a width of 100, arrowX = 83.5, the arrow covers 83.5 to 93.5, and the name gets x 4
    // to 83.
    const float arrowX = static_cast<float>(width) - 4.0f - 0.625f * h;
    const bool sorted = (columnFlags & (juce::TableHeaderComponent::sortedForwards |
                                        juce::TableHeaderComponent::sortedBackwards)) != 0;
    if (sorted)
    {
        const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        const float w = 0.5f * h;
        const float top = h * 0.35f;
        const float bottom = h * 0.65f;
        juce::Path arrow;
        if (forwards)
            arrow.addTriangle(arrowX, bottom, arrowX + w * 0.5f, top, arrowX + w, bottom);
        else
            arrow.addTriangle(arrowX, top, arrowX + w * 0.5f, bottom, arrowX + w, top);
        g.setColour(juce::Colour(0x99000000u));
        g.fillPath(arrow);
    }
    g.setColour(juce::Colours::black);
    g.setFont(getLocalUIFont(0.6f * h, juce::Font::bold));
    // Unsorted columns let the name use the full width; one line, squeezed to no less than 0.7 of
    // its width.
    const int right = sorted ? static_cast<int>(arrowX) : width;
    g.drawFittedText(columnName, 4, 0, std::max(0, right - 4), height, juce::Justification::centredLeft, 1,
                     0.7f);
}
