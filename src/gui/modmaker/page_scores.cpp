// The score pages: "Body Score" (a body figure and the part's points) and "Joint
// Score" (a joint figure, the joint's points and its dismemberment points), both
// with the rules' point threshold. Values are written to both fighters at once and
// always shown from fighter 0; the dispatch stores the typed values
// (scoreFieldDone) and the Rules page carries the threshold.
#include "gui/modmaker/modmaker.h"
#include "gui/modmaker/page_widgets.h"

using namespace modmaker;

namespace {

constexpr int SCORE_FIELD_WIDTH = 100;

// The captions and fields both pages share: the per-item value, "Point System",
// "Damage To Score" and the threshold.
void place_common(gcn::Container &page, gcn::Label *value, gcn::Label *system, gcn::Label *damage,
                  TextInputField *value_field, TextInputField *threshold, std::vector<gcn::Widget *> *placed) {
  const std::pair<gcn::Widget *, std::pair<int, int>> at[] = {
      {value, {5, 210}}, {value_field, {5, 230}}, {system, {130, 10}}, {damage, {5, 270}}, {threshold, {5, 290}}};
  for (const auto &w : at) {
    page.add(w.first, w.second.first, w.second.second);
    placed->push_back(w.first);
  }
}

std::unique_ptr<TextInputField> score_field(gcn::FocusListener *editor, const char *id) {
  return make_field(editor, id, id, "1", SCORE_FIELD_WIDTH);
}

}  // namespace

void ModMaker::buildBodyScorePage() {
  gcn::Container &page = pages[PAGE_BODY_SCORE];
  add_body_figure(page, scoreBodyButtons, this, "Point Body", &placedWidgets);
  bodyScoreLabels[0] = std::make_unique<gcn::Label>("Scoring Multiplier");
  bodyScoreLabels[1] = std::make_unique<gcn::Label>("Point System");
  scoreCaptions[0] = std::make_unique<gcn::Label>("Damage To Score");
  bodyScoreFields[0] = score_field(this, "Scoring Multiplier");
  bodyScoreFields[1] = score_field(this, "Point Threshold");
  place_common(page, bodyScoreLabels[0].get(), bodyScoreLabels[1].get(), scoreCaptions[0].get(),
               bodyScoreFields[0].get(), bodyScoreFields[1].get(), &placedWidgets);
}

void ModMaker::buildJointScorePage() {
  gcn::Container &page = pages[PAGE_JOINT_SCORE];
  add_joint_figure(page, scoreJointRadios, this, "Point Joint", "Point Joint", &placedWidgets);
  jointScoreLabels[0] = std::make_unique<gcn::Label>("Scoring Multiplier");
  jointScoreLabels[1] = std::make_unique<gcn::Label>("Point System");
  jointScoreLabels[2] = std::make_unique<gcn::Label>("Damage To Score");
  scoreCaptions[1] = std::make_unique<gcn::Label>("Dismember Score");
  jointScoreFields[0] = score_field(this, "Scoring Multiplier");
  jointScoreFields[1] = score_field(this, "Point Threshold");
  jointScoreFields[2] = score_field(this, "Point Dismember");
  place_common(page, jointScoreLabels[0].get(), jointScoreLabels[1].get(), jointScoreLabels[2].get(),
               jointScoreFields[0].get(), jointScoreFields[1].get(), &placedWidgets);
  place(page, scoreCaptions[1].get(), 5, 330);
  place(page, jointScoreFields[2].get(), 5, 350);
}
