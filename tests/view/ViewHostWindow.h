#pragma once
// A score view standalone in a plain host window, as the tests open it, with
// the services the test program makes for its views.
#include <QApplication>
#include <QWidget>

#include <memory>

#include "view/OrviDTMView.h"
#include "view/Services.h"

// The services of this test program's views (status texts, copy buffer,
// view settings); tests set and read them directly.
inline partiva::Services& TestServices() {
  static partiva::Services services;
  return services;
}

// Creates the view for `doc` in a new host window with a client area of the
// given size, runs the initial update and shows it. The host owns the view.
inline COrviDTMView* OpenViewInHost(COrviDTMDoc* doc, std::unique_ptr<QWidget>& host, int width = 1000,
                                    int height = 600) {
  host = std::make_unique<QWidget>();
  auto* view = new COrviDTMView(doc, TestServices(), host.get());
  host->resize(width + 40, height + 40);
  view->setGeometry(0, 0, width, height);
  view->OnInitialUpdate();
  host->show();
  QApplication::processEvents();
  return view;
}
