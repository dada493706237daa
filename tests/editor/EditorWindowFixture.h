#pragma once

// A real processor and its window, built inside the private test network (the processor's
// transport starts broadcasting as soon as it exists), and the ways the window tests reach into
// them.

#include <gtest/gtest.h>

#include "TestNetwork.h"
#include "editor/BridgeEditor.h"
#include "processor/BridgeProcessor.h"
#include "Probes.h"

#include <memory>
#include <utility>
#include <vector>

// The device box's items, id and text, in the box's order.
using BoxItems = std::vector<std::pair<int, juce::String>>;

class EditorWindowFixture : public ::testing::Test
{
protected:
    void createProcessor (bool isSend)
    {
        testnet::requireTestNetwork();
        processor = std::make_unique<BridgeProcessor> (isSend);
    }

    void TearDown() override
    {
        // The window must go before its processor, as the host does it, and the processor is
        // told first, as the plug-in wrapper does.
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    void openWindow()
    {
        ASSERT_TRUE (processor->hasEditor());
        editor.reset (dynamic_cast<BridgeEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);

        // Children in the order the window adds them: six labels, then the three controls.
        labels = childrenOfType<juce::Label> (*editor);
        ASSERT_EQ (labels.size(), 6u);
        box = childrenOfType<juce::ComboBox> (*editor).at (0);
        slider = childrenOfType<juce::Slider> (*editor).at (0);
        toggle = childrenOfType<juce::ToggleButton> (*editor).at (0);
    }

    // Stands in for the network thread's list, as if each device had just answered; entries
    // stay well inside the 5 s before pruning.
    void setDiscovered (const std::vector<const char*>& names)
    {
        auto& transport = processor->transport;
        const juce::ScopedLock sl (TransportProbe::network (transport).lock);
        TransportProbe::network (transport).devices.clear();

        for (auto* name : names)
            TransportProbe::network (transport).devices.push_back ({ name, "10.200.0.2", juce::Time::getMillisecondCounter() });
    }

    BoxItems boxItems() const
    {
        BoxItems items;

        for (int i = 0; i < box->getNumItems(); ++i)
            items.emplace_back (box->getItemId (i), box->getItemText (i));

        return items;
    }

    juce::String chosenDevice() const
    {
        return processor->transport.messageSide().getDeviceName();
    }

    std::unique_ptr<BridgeProcessor> processor;
    std::unique_ptr<BridgeEditor> editor;
    std::vector<juce::Label*> labels;
    juce::ComboBox* box = nullptr;
    juce::Slider* slider = nullptr;
    juce::ToggleButton* toggle = nullptr;

private:
    template <typename ComponentType>
    static std::vector<ComponentType*> childrenOfType (juce::Component& parent)
    {
        std::vector<ComponentType*> found;

        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                found.push_back (typed);

        return found;
    }
};
