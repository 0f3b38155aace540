/*
 * Holds the process-wide registries behind GuiCommands.h: a map of command hooks keyed by id, plus
 * single slots for the player window factory and the player's file handler. Each is a
 * function-local static, so registrations made from static objects before main find it
 * constructed.
 */
#include "app/gui/mainwindow/GuiCommands.h"

#include <map>

namespace {

// Function-local, so registrations made during static initialisation find them ready.
std::map<int, GuiCommandHook>& Hooks() {
  static std::map<int, GuiCommandHook> hooks;
  return hooks;
}

PlayerWindowFactory& PlayerFactorySlot() {
  static PlayerWindowFactory factory;
  return factory;
}

PlayerFilesHandler& PlayerFilesSlot() {
  static PlayerFilesHandler handler;
  return handler;
}

}  // namespace

void RegisterGuiCommand(int id, GuiCommandHandler handler, GuiCommandCondition condition) {
  Hooks()[id] = {std::move(handler), std::move(condition)};
}

const GuiCommandHook* FindGuiCommand(int id) {
  auto it = Hooks().find(id);
  // A hook whose handler is empty counts as absent: the caller gets null, as for an unknown id.
  return it == Hooks().end() || !it->second.handler ? nullptr : &it->second;
}

// Only one factory is kept; registering again replaces it.
void RegisterPlayerWindow(PlayerWindowFactory factory) { PlayerFactorySlot() = std::move(factory); }
const PlayerWindowFactory& PlayerWindow() { return PlayerFactorySlot(); }
void RegisterPlayerFilesHandler(PlayerFilesHandler handler) { PlayerFilesSlot() = std::move(handler); }
const PlayerFilesHandler& PlayerFiles() { return PlayerFilesSlot(); }
