#pragma once

#include "ModuleFactory.h"

// Reads a VST 3 factory, whatever loaded its module: the factory information and every class,
// with the second factory interface's details where the module offers it.
namespace host
{
// getPluginFactory is the module's exported GetPluginFactory (null when it has none). Returns an
// empty text on success, otherwise what went wrong.
juce::String readFactory (void* getPluginFactory, FactoryDescription& description);
} // namespace host
