/*
 * Checks the archive's byte layout and its refusal of bad input, using literal byte strings and a
 * small self-nesting class. Node writes and reads its child through the archive, so a chain of
 * nodes exercises nested objects, class references and the depth limit. The Read helper turns an
 * ArchiveError into text, letting tests compare success and failure as strings.
 */
#include <gtest/gtest.h>

#include "platform/Archive.h"

namespace {

// A minimal serialisable class with one dword and an optional child.
struct Node : partiva::Serializable {
  static const partiva::ArchiveClass kArchiveClass;
  uint32_t value = 0;
  std::unique_ptr<Node> child;
  const partiva::ArchiveClass& GetArchiveClass() const override { return kArchiveClass; }
  // Both branches must handle value and child in the same order. A null child is stored as a zero
  // word, which ends the recursion.
  void Serialize(partiva::Archive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteDword(value);
      ar.WriteObject(child.get());
    } else {
      value = ar.ReadDword();
      child = ar.ReadObjectOf<Node>();
    }
  }
};
const partiva::ArchiveClass Node::kArchiveClass = {"CTestNode", 0, [] { return static_cast<partiva::Serializable*>(new Node); }};

// Returns an empty string on success. On an error, out keeps its previous contents, since the
// assignment comes after the read; a null object leaves it alone too.
std::string Read(const std::string& bytes, Node& out) {
  partiva::Archive in(bytes.data(), bytes.size());
  try {
    auto n = in.ReadObjectOf<Node>();
    if (n) out = std::move(*n);
  } catch (const partiva::ArchiveError& e) {
    return e.what();
  }
  return "";
}

TEST(Archive, PrimitivesAreLittleEndian) {
  std::string out;
  partiva::Archive ar(out);
  ar.WriteByte(0x12);
  ar.WriteWord(0x3456);
  ar.WriteDword(0x789ABCDE);
  EXPECT_EQ(out, std::string("\x12\x56\x34\xDE\xBC\x9A\x78", 7));
  partiva::Archive in(out.data(), out.size());
  EXPECT_EQ(in.ReadByte(), 0x12);
  EXPECT_EQ(in.ReadWord(), 0x3456);
  EXPECT_EQ(in.ReadLong(), static_cast<int32_t>(0x789ABCDE));
  EXPECT_THROW(in.ReadByte(), partiva::ArchiveError);
}

TEST(Archive, ClassIntroducedOnceThenReferencedByIndex) {
  partiva::RegisterArchiveClass(Node::kArchiveClass);
  Node root;
  root.value = 7;
  root.child = std::make_unique<Node>();
  root.child->value = 8;
  std::string out;
  {
    partiva::Archive ar(out);
    ar.WriteObject(&root);
  }
  // Class takes index 1, the root object 2; the child names class 1.
  std::string expect("\xFF\xFF\x00\x00\x09\x00" "CTestNode" "\x07\x00\x00\x00" "\x01\x80" "\x08\x00\x00\x00" "\x00\x00", 27);
  EXPECT_EQ(out, expect);
  Node back;
  EXPECT_EQ(Read(out, back), "");
  EXPECT_EQ(back.value, 7u);
  ASSERT_TRUE(back.child);
  EXPECT_EQ(back.child->value, 8u);
}

TEST(Archive, ReaderAcceptsTheLongClassIndexForm) {
  partiva::RegisterArchiveClass(Node::kArchiveClass);
  // Here the child's class is given as the word 0x7FFF followed by the dword 0x80000001, instead
  // of the short word 0x8001. In both, the top bit marks a class and the rest is index 1.
  std::string bytes("\xFF\xFF\x00\x00\x09\x00" "CTestNode" "\x07\x00\x00\x00"
                    "\xFF\x7F\x01\x00\x00\x80" "\x08\x00\x00\x00" "\x00\x00", 31);
  Node back;
  EXPECT_EQ(Read(bytes, back), "");
  ASSERT_TRUE(back.child);
  EXPECT_EQ(back.child->value, 8u);
}

TEST(Archive, ReferencesToEarlierObjectsAreRefused) {
  partiva::RegisterArchiveClass(Node::kArchiveClass);
  // The root (index 2) names itself as its child: sharing is refused, not followed.
  std::string self("\xFF\xFF\x00\x00\x09\x00" "CTestNode" "\x07\x00\x00\x00" "\x02\x00", 21);
  Node back;
  EXPECT_NE(Read(self, back), "");
  // Index 1 is the class, not an object, and without the top bit it is refused as a child.
  std::string toClass("\xFF\xFF\x00\x00\x09\x00" "CTestNode" "\x07\x00\x00\x00" "\x01\x00", 21);
  EXPECT_NE(Read(toClass, back), "");
}

TEST(Archive, DepthLimit) {
  partiva::RegisterArchiveClass(Node::kArchiveClass);
  // Builds depth nested nodes of value 0: the root introduces the class, each further node adds
  // six bytes, and a zero word ends the chain. Depth 3 takes 15 + 4 + 12 + 2 = 33 bytes.
  auto chain = [](int depth) {
    std::string s("\xFF\xFF\x00\x00\x09\x00" "CTestNode", 15);
    s.append(4, '\0');
    for (int i = 1; i < depth; ++i) s += std::string("\x01\x80\x00\x00\x00\x00", 6);
    s += std::string("\x00\x00", 2);
    return s;
  };
  Node back;
  EXPECT_EQ(Read(chain(partiva::Archive::kMaxObjectDepth), back), "");
  EXPECT_NE(Read(chain(partiva::Archive::kMaxObjectDepth + 1), back), "");
}

TEST(Archive, StringLengthBeyondDataIsAnError) {
  // Each length exceeds what follows: 5 against three bytes, 256 and 0x7FFFFFFF against none, and
  // 16 after the FF FE FF prefix against two bytes.
  for (std::string bytes : {std::string("\x05" "abc"), std::string("\xFF\x00\x01", 3),
                            std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7),
                            std::string("\xFF\xFE\xFF\x10" "ab", 6)}) {
    partiva::Archive in(bytes.data(), bytes.size());
    EXPECT_THROW(in.ReadString(), partiva::ArchiveError);
  }
}

}  // namespace
