// Context help: the help contents, help on using help, and topics by number
// (statement indexes 0..62, 500 learning TESKA, 600 command summary, and the
// windows' own help contexts).
#pragma once

namespace teska::core {

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  virtual void ShowContents() = 0;
  virtual void ShowHelpOnHelp() = 0;
  virtual void ShowTopic(int topic) = 0;
};

}  // namespace teska::core
