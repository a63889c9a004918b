/*
 * Gives out one shared settings object, built with its defaults on first use.
 */
#include "view/ViewSettings.h"

namespace partiva {

ViewSettings& GetViewSettings() {
  static ViewSettings settings;
  return settings;
}

}  // namespace partiva
