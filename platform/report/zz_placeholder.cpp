namespace { [[maybe_unused]] int placeholder_platform_report; }
