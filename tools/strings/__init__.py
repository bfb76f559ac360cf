"""Build-time string tools: .uni sources and the id table to HII string packages and C++ ids."""
