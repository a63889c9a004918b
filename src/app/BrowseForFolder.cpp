/*
 * Passes a folder request, titled with the prompt, to ChooseFile and returns its answer unchanged.
 */
#include "app/BrowseForFolder.h"

#include "platform/qt/FileChooser.h"

std::string BrowseForFolder(QWidget* pOwner, const std::string& prompt, unsigned nFlags) {
  (void)nFlags;
  partiva::FileRequest req;
  req.kind = partiva::FileRequest::Kind::Folder;
  req.parent = pOwner;
  req.title = prompt;
  return partiva::ChooseFile(req);
}
