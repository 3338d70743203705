#include "library/zfc/CZfcFadeIn.h"

#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The picture that stands in for `target` while it fades in: the parent's
// child that is not the target.
juce::Component* FadePicture(juce::Component& parent, const juce::Component& target)
{
    for (auto* child : parent.getChildren())
        if (child != &target)
            return child;
    return nullptr;
}
} // namespace

// A fade-in ends with its panel when the panel or its window goes first (a
// window closed while a sheet fades in): the picture that stood in for the
// panel is deleted with them, and nothing is left for the ended message loop.
TEST(CZfcFadeInTest, EndsWhenThePanelOrItsWindowGoesFirst)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    for (const bool windowFirst : {true, false})
    {
        SCOPED_TRACE(windowFirst ? "the window goes" : "the panel goes");
        auto window = std::make_unique<juce::Component>();
        auto panel = std::make_unique<juce::Component>();
        window->setBounds(0, 0, 400, 300);
        panel->setBounds(50, 0, 300, 200);
        window->addChildComponent(*panel);

        CZfcFadeIn::Start(panel.get(), 60000, 0, 40, 0.9f);
        ASSERT_TRUE(CZfcFadeIn::IsFadingIn(*panel));
        const juce::Component::SafePointer<juce::Component> picture(FadePicture(*window, *panel));
        ASSERT_NE(picture.getComponent(), nullptr);

        if (windowFirst)
        {
            window.reset();
            EXPECT_EQ(picture.getComponent(), nullptr);
            EXPECT_FALSE(CZfcFadeIn::IsFadingIn(*panel));
            EXPECT_EQ(panel->getAlpha(), 1.0f);
        }
        else
        {
            panel.reset();
            EXPECT_EQ(picture.getComponent(), nullptr);
            EXPECT_EQ(window->getNumChildComponents(), 0);
        }
    }
}
