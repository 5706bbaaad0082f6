// The world of the window-side tests: the program's services started once, as main starts them, and one
// QApplication on the offscreen platform (unless the caller chose another).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "tests/app/program_environment.h"

namespace drafter {
namespace ui_environment {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "tests_ui";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

const testing::Environment* const g_program =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);
const testing::Environment* const g_qt = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace ui_environment
}  // namespace drafter
