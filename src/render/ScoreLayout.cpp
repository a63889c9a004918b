/*
 * Turns list positions into surface coordinates and back by summing object advances from the
 * head's left edge. GetObjectPosition is the forward walk, which the caret and the scroll range
 * build on; HitTestPosition adds up the same advances until it reaches the point. Both read their
 * inputs from the caller's ScorePosition and write the results into it.
 */
#include "render/ScoreLayout.h"

#include <algorithm>
#include <climits>

#include "model/OrviFinger.h"

namespace {

const COrviFinger* FingerOf(const ScorePosition& position) {
  if (position.finger) return position.finger;
  if (position.member && position.row >= 0 && position.row < layout::kRowCount)
    return &position.member->GetFinger(position.row);
  return nullptr;
}

}  // namespace

CMusicDataObject* GetObjectPosition(ScorePosition& position) {
  position.x = 0;
  position.y = 0;
  const COrviFinger* finger = FingerOf(position);
  if (!finger) return nullptr;
  const auto& list = finger->m_ObjList;
  int64_t x = layout::kHeadLeft;
  if (position.index < 0) {
    position.x = x;
    return nullptr;
  }
  const size_t target = static_cast<size_t>(position.index);
  const size_t walk = std::min(target, list.size());
  for (size_t i = 0; i < walk; ++i) x += GetObjectAdvance(list[i].get());
  position.x = x;
  if (target >= list.size()) return nullptr;
  CMusicDataObject* obj = list[target].get();
  // y depends on row even when a finger is given, so a caller that needs y must set both.
  position.y = layout::AnchorY(position.row, obj->m_nScale);
  return obj;
}

CMusicDataObject* HitTestPosition(ScorePosition& position) {
  position.index = 0;
  position.remainder = 0;
  // Row 0 therefore takes y from -39 to 159, and 160 starts row 1.
  const int row = (position.y - 60) / layout::kRowPitch;  // truncates toward zero
  position.row = row;
  // A step covers its own y and the three pixels above: in row 0, y 113 to 116 all give step 35.
  position.step = (layout::kRowPitch * row - position.y + 256) / 4;
  if (row < 0 || row >= layout::kRowCount || !position.member) return nullptr;
  const auto& list = position.member->GetFinger(row).m_ObjList;
  int64_t edge = layout::kHeadLeft;
  size_t n = 0;
  if (position.x > layout::kHeadLeft) {
    while (n < list.size()) {
      edge += GetObjectAdvance(list[n].get());
      ++n;
      if (n >= list.size() || edge >= position.x) break;
    }
  }
  position.index = static_cast<int>(n);
  position.remainder = edge - position.x;
  return n < list.size() ? list[n].get() : nullptr;
}

int64_t GetFingerEndX(const COrviFinger& finger) {
  int64_t x = layout::kHeadLeft;
  for (const auto& obj : finger.m_ObjList) x += GetObjectAdvance(obj.get());
  return x;
}

int64_t GetCursorX(const COrviFinger& finger, int index, unsigned nRenfu) {
  ScorePosition pos;
  pos.finger = const_cast<COrviFinger*>(&finger);
  pos.index = index;
  const CMusicDataObject* o = GetObjectPosition(pos);
  if (o && o->m_nKind == kind::kRenfu) {
    const unsigned count = o->GetRenfuCount();
    // Dividing first keeps every note on a whole pixel: three notes in a group 160 wide are 53
    // apart, so note 2 starts 106 in.
    if (count > 0) pos.x += static_cast<int64_t>(GetObjectWidth(o) / static_cast<int>(count)) * nRenfu;
  }
  return pos.x;
}

int GetHorizontalScrollRange(COrviMember& member) {
  int64_t end = 0;
  for (int f = 0; f < layout::kRowCount; ++f) {
    ScorePosition pos;
    pos.finger = &member.GetFinger(f);
    pos.row = f;
    pos.index = pos.finger->GetCount();
    GetObjectPosition(pos);
    end = f == 0 ? pos.x : std::max(end, pos.x);
  }
  // The limit is applied in 64 bits, before the narrowing cast. An end at 1310 gives 100 + 30 =
  // 130.
  return static_cast<int>(std::min<int64_t>((end - layout::kFirstObjectX) / layout::kScrollUnit + 30, INT_MAX));
}
