"""A seeded explorer of the privileged service (see scripts/service-chaos)."""
