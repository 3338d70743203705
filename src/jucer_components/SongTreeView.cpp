/*
 * Draws the song property tree. The view frames its visible area. Each item draws one line of text
 * whose width is measured once at construction, filled when selected and red when its file is
 * missing. A popup click on a non-container item opens a menu whose choice is carried out on a
 * copy of the item's text.
 */
#include "src/jucer_components/SongTreeView.h"

#include "library/vextal_juce/CZJEResource.h"
#include "library/vextal_juce/CZJEText.h"

namespace Vextal
{
namespace
{
const juce::Colour kFrameColour(0xFFA0A0A0);
const juce::Colour kSelectedColour(0x991111AA);
const juce::Colour kSelectedMissingColour(0x99AA1111);
constexpr int kTextX = 4;
constexpr int kWidthMargin = 8;
} // namespace

SongTreeView::SongTreeView()
{
    setColour(juce::TreeView::linesColourId, juce::Colours::black);
    setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    setRootItemVisible(false);
    setDefaultOpenness(true);
}

void SongTreeView::paintOverChildren(juce::Graphics& g)
{
    juce::Viewport* viewport = getViewport();
    int width = getWidth(), height = getHeight();
    if (viewport != nullptr)
    {
        // The frame is drawn over the children and shrunk by any visible scrollbar, so it outlines
        // the visible area instead of running under the bars.
        if (viewport->getVerticalScrollBar().isVisible())
            width -= viewport->getScrollBarThickness();
        if (viewport->getHorizontalScrollBar().isVisible())
            height -= viewport->getScrollBarThickness();
    }
    g.setColour(kFrameColour);
    g.drawRect(0, 0, width, height, 1);
}

// The composed text is measured once, with the borrowed font; the width is not measured again
// afterwards.
SongTreeViewItem::SongTreeViewItem(const juce::String& text, bool container, bool missing,
                                   const juce::Font& font)
    : m_text(text), m_shownText(CZJEText::Composed(text)), m_textWidth(font.getStringWidth(m_shownText)),
      m_container(container), m_missing(missing), m_font(font)
{
}

int SongTreeViewItem::getItemWidth() const
{
    // The text starts at kTextX (4), so the 8-pixel margin leaves 4 pixels on each side: a text
    // 100 wide gives an item 108 wide.
    return m_textWidth + kWidthMargin;
}

void SongTreeViewItem::paintItem(juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        g.setColour(m_missing ? kSelectedMissingColour : kSelectedColour);
        // Inset by one pixel on every side: a 200 x 20 line is filled 198 x 18 from (1, 1).
        g.fillRect(juce::Rectangle<int>(width, height).reduced(1));
        g.setColour(juce::Colours::white);
    }
    else
    {
        g.setColour(m_missing ? juce::Colours::red : juce::Colours::black);
    }
    g.setFont(m_font);
    g.drawText(m_shownText, kTextX, 0, m_textWidth, height, juce::Justification::centredLeft, false);
}

void SongTreeViewItem::itemClicked(const juce::MouseEvent& e)
{
    // Containers and plain left clicks do nothing; only a right click or a ctrl-click on a path
    // line opens the menu.
    if (m_container || !(e.mods.isRightButtonDown() || e.mods.isCtrlDown()))
        return;
    // The path is copied into the callback and performMenuItem is static, so the answer, which
    // comes later, never touches the item.
    const juce::String path = m_text;
    const auto at = e.getMouseDownScreenPosition();
    makeMenu().showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({at.x, at.y, 1, 1}),
                             [path](int result) { performMenuItem(result, path); });
}

juce::PopupMenu SongTreeViewItem::makeMenu()
{
    juce::PopupMenu menu;
    menu.addItem(kCopyFilePath, CZJEResource::GetText("Menu_Item_CopyFilePath"));
    menu.addItem(kOpenParentFolder, CZJEResource::GetText("Menu_Item_OpenParentFolder"));
    menu.addSeparator();
    menu.addItem(kCancel, CZJEResource::GetText("Button_Cancel"));
    return menu;
}

void SongTreeViewItem::performMenuItem(int result, const juce::String& path)
{
    // kCancel and a dismissed menu (result 0) match neither branch and do nothing.
    if (result == kCopyFilePath)
        juce::SystemClipboard::copyTextToClipboard(path);
    else if (result == kOpenParentFolder)
        juce::File(path).getParentDirectory().startAsProcess();
}
} // namespace Vextal
