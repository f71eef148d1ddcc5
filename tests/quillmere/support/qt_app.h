#pragma once
// One QApplication for a whole test executable, created before the first
// test runs (the executables use GoogleTest's own main).

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace quillmere::testsupport {

class QtAppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quillmere_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

// Registers the environment once per executable: `QUILLMERE_QT_APP();` at file scope.
#define QUILLMERE_QT_APP()                                                                         \
    static ::testing::Environment* const quillmereQtApp [[maybe_unused]] =                         \
        ::testing::AddGlobalTestEnvironment(new ::quillmere::testsupport::QtAppEnvironment)

} // namespace quillmere::testsupport
