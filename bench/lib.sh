# Shared by the benchmark scripts: tv-mock with the key they send.
MOCK_API_KEY=bench-key
. scripts/mock.sh
