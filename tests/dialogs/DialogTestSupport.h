/*
 * Shared helpers for the dialog tests: control lookup by object name, a fresh score and UTF-8
 * literal conversion.
 */
#pragma once
// Finding a dialog's controls by their numeric ids, and a new score.
#include <gtest/gtest.h>

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

template <typename T>
T* Control(QWidget& dialog, const char* id) {
  // EXPECT records a failure but goes on, so a missing control comes back as null.
  T* control = dialog.findChild<T*>(QString::fromLatin1(id));
  EXPECT_NE(control, nullptr) << "control " << id;
  return control;
}

inline std::unique_ptr<COrviDTMDoc> NewScore() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  // Cleared so that a later IsModified() reports only what the test did.
  doc->SetModifiedFlag(false);
  return doc;
}

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }
inline std::string S(const char* utf8) { return partiva::Sjis(utf8); }
