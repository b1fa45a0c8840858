#include "platform/ezusb/update_turn.h"

namespace ezusb {
namespace {

thread_local bool t_update = false;

}  // namespace

UpdateTurn::UpdateTurn() : outer_(t_update) { t_update = true; }

UpdateTurn::~UpdateTurn() { t_update = outer_; }

bool UpdateTurn::Active() { return t_update; }

}  // namespace ezusb
