// A program that runs for a while and does nothing: an executable Page's
// stand-in in the tests.
#include <chrono>
#include <thread>

int main() {
    std::this_thread::sleep_for(std::chrono::seconds(20));
}
