#include "render/ScoreLayout.h"

#include <algorithm>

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
  int x = layout::kHeadLeft;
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
  position.y = layout::AnchorY(position.row, obj->m_nScale);
  return obj;
}

CMusicDataObject* HitTestPosition(ScorePosition& position) {
  position.index = 0;
  position.remainder = 0;
  const int row = (position.y - 60) / layout::kRowPitch;  // truncates toward zero
  position.row = row;
  position.step = (layout::kRowPitch * row - position.y + 256) / 4;
  if (row < 0 || row >= layout::kRowCount || !position.member) return nullptr;
  const auto& list = position.member->GetFinger(row).m_ObjList;
  int edge = layout::kHeadLeft;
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

int GetFingerEndX(const COrviFinger& finger) {
  int x = layout::kHeadLeft;
  for (const auto& obj : finger.m_ObjList) x += GetObjectAdvance(obj.get());
  return x;
}

int GetHorizontalScrollRange(COrviMember& member) {
  int end = 0;
  for (int f = 0; f < layout::kRowCount; ++f) {
    ScorePosition pos;
    pos.finger = &member.GetFinger(f);
    pos.row = f;
    pos.index = pos.finger->GetCount();
    GetObjectPosition(pos);
    end = f == 0 ? pos.x : std::max(end, pos.x);
  }
  return (end - layout::kFirstObjectX) / layout::kScrollUnit + 30;
}
