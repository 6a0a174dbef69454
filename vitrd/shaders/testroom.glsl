// Helpers of the procedural test room, shared by the passes that paint or show it.
