#pragma once
// The colour of each member's finger label boxes (A red through Z brown).
#include <cstdint>

struct MemberColor {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const MemberColor& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Member index 0-15 to its colour; black for any other index.
MemberColor GetMemberColor(int nMember);
