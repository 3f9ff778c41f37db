namespace vemra::platform {}
