# The one test of a build configured without GoogleTest: it fails and says
# what is missing, so that the test command cannot pass without the tests.
message(FATAL_ERROR "GoogleTest was not found when this build was configured, so the tests were "
                    "not built. Install it (apt-get install googletest libgtest-dev "
                    "libgmock-dev), then configure and build again.")
