/*
 * A bounds-checked lookup in a fixed colour table, so an index that selects no member still yields
 * a usable value instead of reading past the table.
 */
#include "render/MemberColors.h"

MemberColor GetMemberColor(int nMember) {
  static constexpr MemberColor kColors[16] = {
      {255, 0, 96},   {255, 128, 96}, {255, 192, 64}, {255, 255, 128}, {192, 255, 64}, {32, 255, 64},
      {0, 192, 0},    {64, 128, 64},  {0, 192, 160},  {0, 224, 255},   {0, 160, 255},  {32, 96, 255},
      {160, 96, 255}, {255, 96, 255}, {255, 32, 192}, {190, 96, 64},
  };
  if (nMember < 0 || nMember >= 16) return MemberColor{};
  return kColors[nMember];
}
